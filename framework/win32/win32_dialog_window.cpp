// A dialog window built by the system from its template resource, and the Window requests on it.
#include "framework/win32/win32_dialog_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "framework/file_dialog.h"
#include "framework/win32/win32_art.h"
#include "storage/win32/win32_text.h"

namespace orvane::fw::win32 {
namespace {

constexpr UINT kMessageFilterAdd = 1;        // MSGFLT_ADD
constexpr UINT kCopyGlobalData = 0x49;       // WM_COPYGLOBALDATA, which drops use
constexpr DWORD kFileNameBuffer = 32768;     // characters, the longest path the system takes
constexpr int kPictureEdge = 3;              // pixels a button's edge takes on each side

// The window runs with administrator rights; drags come from Explorer, which runs with
// fewer. Without this filter the system drops their messages on the way. Where the call
// does not exist (before Windows Vista) nothing isolates the window.
void AllowDropsFromLowerIntegrity() {
  HMODULE user32 = LoadLibraryA("user32.dll");
  if (!user32) return;
  using ChangeFilter = BOOL(WINAPI*)(UINT message, DWORD flag);
  // Looked up at run time, since a direct import would keep the program from starting on systems
  // without the call. The filter set here holds for the whole process.
  if (FARPROC proc = GetProcAddress(user32, "ChangeWindowMessageFilter")) {
    auto change = reinterpret_cast<ChangeFilter>(reinterpret_cast<void*>(proc));
    change(WM_DROPFILES, kMessageFilterAdd);
    change(WM_COPYDATA, kMessageFilterAdd);
    change(kCopyGlobalData, kMessageFilterAdd);
  }
  FreeLibrary(user32);
}

// The frame count and rate of AVI resource `clip`, from its main header ("avih").
bool ClipTiming(HINSTANCE module, int clip, int* frames, int* frame_ms) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(clip), L"AVI");
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  constexpr DWORD kMainHeader = 24;  // "RIFF" size "AVI " "LIST" size "hdrl"
  // The name and size of the "avih" chunk take 8 bytes and the frame count ends 20 bytes into its
  // data, so a resource under 52 bytes is refused before it is read.
  if (!data || SizeofResource(module, found) < kMainHeader + 8 + 20 ||
      std::memcmp(data + kMainHeader, "avih", 4) != 0) {
    return false;
  }
  // Copied out rather than read through a cast, which would need aligned data. The frame time
  // comes first and the frame count 16 bytes on. 66667 microseconds become 66 ms; a time under 1
  // ms becomes 1, since AnimationFrameNow divides by it.
  uint32_t microseconds, total;
  std::memcpy(&microseconds, data + kMainHeader + 8, 4);
  std::memcpy(&total, data + kMainHeader + 8 + 16, 4);
  *frames = static_cast<int>(total);
  *frame_ms = std::max(1, static_cast<int>(microseconds / 1000));
  return total > 0;
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(Dialog& dialog, const DialogTemplate& tmpl,
                                     HINSTANCE module)
    : dialog_(dialog), tmpl_(tmpl), module_(module) {}

Win32DialogWindow::~Win32DialogWindow() {
  // The controls only borrow these handles, so the window frees them, each by the call its kind
  // needs.
  for (const auto& entry : images_) {
    if (entry.second.icon) {
      DestroyIcon(static_cast<HICON>(entry.second.handle));
    } else {
      DeleteObject(entry.second.handle);
    }
  }
  for (HBITMAP picture : static_pictures_) DeleteObject(picture);
  if (icon_big_) DestroyIcon(icon_big_);
  if (icon_small_) DestroyIcon(icon_small_);
}

int Win32DialogWindow::Run(HWND owner) {
  // Blocks until EndModal ends the dialog. `this` reaches DialogProc as the lparam of
  // WM_INITDIALOG; -1 means that the dialog could not be created.
  const INT_PTR result = DialogBoxParamW(module_, MAKEINTRESOURCEW(tmpl_.id), owner, DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  // The window is destroyed by now. With no handle, later requests that go through Item find no
  // control and do nothing.
  hwnd_ = nullptr;
  return result == -1 ? -1 : static_cast<int>(result);
}

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  // The system sends some messages, WM_SETFONT among them, before WM_INITDIALOG. The user slot is
  // still zero then, so self is null and the default handling applies.
  Win32DialogWindow* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Win32DialogWindow*>(lparam);
    // Stored before the dialog's own set-up runs, because requests made there already cause
    // messages that must find this object.
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  return self ? self->HandleMessage(message, wparam, lparam) : FALSE;
}

INT_PTR Win32DialogWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_TIMER:
      // EndDialog lets the current handler finish first, so a tick can still arrive after the end;
      // the dialog no longer sees it.
      if (!ended_) dialog_.DispatchTimer(static_cast<int>(wparam));
      return TRUE;
    case WM_CLOSE:
      if (!ended_) dialog_.DispatchCancelAction();
      return TRUE;
    case WM_HELP:
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return TRUE;
    case WM_PAINT:
      if (!IsIconic(hwnd_) || !icon_big_) return FALSE;
      PaintMinimised();
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(icon_big_);
    default:
      return FALSE;
  }
}

BOOL Win32DialogWindow::OnInitDialog() {
  // Pictures go first, so they are in place before the dialog's own set-up runs. That set-up may
  // already end the dialog, and then there is nothing to centre.
  ShowStaticPictures();
  const bool focus_first_tab_stop = dialog_.RunInitDialog();
  if (!ended_) CentreOnOwner();
  // TRUE lets the system put the focus on the first tab stop; FALSE keeps the focus the dialog has
  // set itself.
  return focus_first_tab_stop ? TRUE : FALSE;
}

// Over the owner window, or in the middle of the screen's work area when there is none.
void Win32DialogWindow::CentreOnOwner() {
  RECT area;
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    area = monitor.rcWork;
  }
  RECT window;
  GetWindowRect(hwnd_, &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  // The lower bound keeps the left end of the title bar in the area when the window is larger: 500
  // pixels over an area from 0 to 400 would start at -50, and starts at 0.
  const int x = std::max<int>(area.left, area.left + (area.right - area.left - width) / 2);
  const int y = std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2);
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::OnCommand(int id, int code) {
  if (ended_) return;
  // Enter with no push button focused, and Escape: the dialog's own (empty) actions.
  if (id == IDOK && !GetDlgItem(hwnd_, IDOK)) {
    // The system sends IDOK and IDCANCEL for these keys even when the template has no such button.
    // Where the button exists, its id takes the ordinary path below.
    dialog_.DispatchDefaultAction();
    return;
  }
  if (id == IDCANCEL && !GetDlgItem(hwnd_, IDCANCEL)) {
    dialog_.DispatchCancelAction();
    return;
  }
  switch (code) {
    case BN_CLICKED:
      dialog_.DispatchCommand(id, Notification::Clicked);
      break;
    case CBN_SELCHANGE:
      dialog_.DispatchCommand(id, Notification::SelChange);
      break;
    case CBN_EDITCHANGE:
      dialog_.DispatchCommand(id, Notification::EditChange);
      break;
    default:
      break;
  }
}

void Win32DialogWindow::OnDropFiles(HDROP drop) {
  DroppedFiles files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length leaves out the terminator, which needs a place of its own: an 8-character path
    // takes a buffer of 9, and `got` is 8 again.
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
    if (got > 0) files.paths.push_back(Utf8(path.data(), got));
  }
  // Frees the system's drop data, so it follows the last query and runs even when the dialog has
  // ended; the dispatch needs only the copied paths.
  DragFinish(drop);
  if (!files.paths.empty() && !ended_) dialog_.DispatchDropFiles(files);
}

// The minimised window of old systems: its icon centred on the erased background.
void Win32DialogWindow::PaintMinimised() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(hwnd_, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, icon_big_);
  EndPaint(hwnd_, &paint);
}

// Static pictures are stored with their alpha channel: laid on the face colour here.
void Win32DialogWindow::ShowStaticPictures() {
  for (const ControlTemplate& c : tmpl_.controls) {
    if (c.kind != ControlKind::Static || !(c.style & kStaticPicture)) continue;
    int width = 0, height = 0;
    HBITMAP picture = LoadPicture(module_, c.image, GetSysColor(COLOR_3DFACE), &width, &height);
    if (!picture) continue;
    // The template's picture controls have no id; the n-th picture control in template
    // order is the n-th static window showing a bitmap.
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t window_class[16] = {};
      GetClassNameW(child, window_class, 16);
      if (_wcsicmp(window_class, L"Static") != 0 ||
          (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP ||
          GetPropW(child, L"OrvanePicture")) {
        continue;
      }
      SetPropW(child, L"OrvanePicture", reinterpret_cast<HANDLE>(1));
      HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
          SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
      if (previous && previous != picture) DeleteObject(previous);
      static_pictures_.push_back(picture);
      // static_pictures_ owns it from here on. Cleared so that the check after the loop frees only
      // a picture that found no control.
      picture = nullptr;
      break;
    }
    if (picture) DeleteObject(picture);
  }
}

HWND Win32DialogWindow::Item(int id) const {
  // Controls without an id share kNoControlId, so a lookup by it could not tell them apart. The
  // item requests below take a null result as nothing to do.
  if (!hwnd_ || id == kNoControlId) return nullptr;
  return GetDlgItem(hwnd_, id);
}

void Win32DialogWindow::EndModal(int result) {
  // The first result counts and later calls change nothing. EndDialog only marks the dialog as
  // ended: Run returns once the message being handled is done.
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (hwnd_) ::EndDialog(hwnd_, result);
}

bool Win32DialogWindow::HasControl(int id) const { return Item(id) != nullptr; }

void Win32DialogWindow::SetItemText(int id, const std::string& text) {
  if (HWND item = Item(id)) SetWindowTextW(item, Wide(text).c_str());
}

std::string Win32DialogWindow::ItemText(int id) const {
  HWND item = Item(id);
  if (!item) return std::string();
  const int length = GetWindowTextLengthW(item);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // GetWindowTextLengthW may report more than the text holds, so the count actually copied sets
  // the length of the result; a failed read gives an empty string.
  const int got = GetWindowTextW(item, text.data(), length + 1);
  return Utf8(text.data(), static_cast<size_t>(std::max(got, 0)));
}

void Win32DialogWindow::SetItemInt(int id, int value) {
  if (Item(id)) SetDlgItemInt(hwnd_, id, static_cast<UINT>(value), TRUE);
}

void Win32DialogWindow::EnableItem(int id, bool enable) {
  if (HWND item = Item(id)) EnableWindow(item, enable ? TRUE : FALSE);
}

bool Win32DialogWindow::IsItemEnabled(int id) const {
  HWND item = Item(id);
  return item && IsWindowEnabled(item);
}

void Win32DialogWindow::SetCheck(int id, bool checked) {
  HWND item = Item(id);
  if (!item) return;
  SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  const ControlTemplate* c = tmpl_.Find(id);
  if (!checked || !c || c->kind != ControlKind::RadioButton) return;
  // Checking a radio button by request clears the others of its group, as a click does.
  const auto& controls = tmpl_.controls;
  const auto at = std::find_if(controls.begin(), controls.end(),
                               [id](const ControlTemplate& t) { return t.id == id; });
  // A group is the unbroken run of radio buttons around this one in template order. With a static,
  // radios 1, 2 and 3 and a push button, checking radio 2 makes radio 1 the first and radio 3 the
  // last, and clears both.
  auto first = at, last = at;
  while (first != controls.begin() && std::prev(first)->kind == ControlKind::RadioButton) --first;
  while (std::next(last) != controls.end() && std::next(last)->kind == ControlKind::RadioButton) {
    ++last;
  }
  for (auto it = first; it != std::next(last); ++it) {
    if (it->id == id) continue;
    if (HWND other = Item(it->id)) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

bool Win32DialogWindow::IsChecked(int id) const {
  HWND item = Item(id);
  return item && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32DialogWindow::ComboResetContent(int id) {
  if (HWND item = Item(id)) SendMessageW(item, CB_RESETCONTENT, 0, 0);
}

int Win32DialogWindow::ComboAddString(int id, const std::string& text) {
  HWND item = Item(id);
  if (!item) return -1;
  const std::wstring wide = Wide(text);
  const LRESULT index =
      SendMessageW(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  return index < 0 ? -1 : static_cast<int>(index);
}

void Win32DialogWindow::ComboSetCurSel(int id, int index) {
  // Sends no CBN_SELCHANGE, so the dialog is not called back. An index of -1 clears the selection.
  if (HWND item = Item(id)) SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32DialogWindow::ComboGetCurSel(int id) const {
  HWND item = Item(id);
  if (!item) return -1;
  const LRESULT index = SendMessageW(item, CB_GETCURSEL, 0, 0);
  return index < 0 ? -1 : static_cast<int>(index);
}

void Win32DialogWindow::ProgressSetRange(int id, int low, int high) {
  if (HWND item = Item(id)) SendMessageW(item, PBM_SETRANGE32, low, high);
}

void Win32DialogWindow::ProgressSetPos(int id, int pos) {
  if (HWND item = Item(id)) SendMessageW(item, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void Win32DialogWindow::SetButtonImage(int id, int image) {
  HWND item = Item(id);
  if (!item) return;
  const bool icon = image != 0 && IsIconImage(image);
  HGDIOBJ handle = nullptr;
  if (icon) {
    // Icons are drawn at 32 pixels where the button has room, else as large as fits.
    RECT client;
    GetClientRect(item, &client);
    // The smaller side less both edges: a button of 40 by 30 leaves 30 - 6 = 24 pixels, one of 60
    // by 60 leaves 54 and gets 32. The lower bound of 16 holds even where the button has less
    // room.
    const int room = std::min(client.right, client.bottom) - 2 * kPictureEdge;
    handle = LoadIconAt(module_, image, std::clamp(room, 16, 32));
  } else if (image != 0) {
    int width = 0, height = 0;
    handle = LoadPicture(module_, image, GetSysColor(COLOR_BTNFACE), &width, &height);
  }
  SendMessageW(item, BM_SETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(handle));
  // A button keeps an icon and a bitmap side by side, so the kind not being set is cleared, and
  // for image 0 both are.
  if (!icon) SendMessageW(item, BM_SETIMAGE, IMAGE_ICON, 0);
  if (icon || image == 0) SendMessageW(item, BM_SETIMAGE, IMAGE_BITMAP, 0);
  // The button does not own what it shows: the window frees the picture it replaced.
  if (auto it = images_.find(id); it != images_.end()) {
    // Released only after the messages above took it off the button.
    if (it->second.icon) {
      DestroyIcon(static_cast<HICON>(it->second.handle));
    } else {
      DeleteObject(it->second.handle);
    }
    images_.erase(it);
  }
  if (handle) images_[id] = {handle, icon};
}

bool Win32DialogWindow::AnimationOpen(int id, int clip) {
  HWND item = Item(id);
  if (!item) return false;
  Animation& a = animations_[id];
  // Starts from a fresh state, so nothing of the previous clip's range or timing outlives it,
  // whether or not the new one opens.
  a = Animation();
  if (clip == 0) {
    SendMessageW(item, ACM_OPENW, 0, 0);
    return true;
  }
  if (!SendMessageW(item, ACM_OPENW, reinterpret_cast<WPARAM>(module_),
                    reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(clip)))) {
    return false;
  }
  a.clip = clip;
  // A clip of unknown length counts as one frame, so AnimationPlay shows frame 0 as a still.
  if (!ClipTiming(module_, clip, &a.frames, &a.frame_ms)) a.frames = 1;
  return true;
}

int Win32DialogWindow::AnimationFrameNow(const Animation& a) {
  // While a clip plays, its frame is reckoned from the clock. With frames 2 to 5 at 100 ms, 950 ms
  // make 9 steps, and 2 + 9 % 4 is frame 3; with a repeat of 2 the play was over after 8 steps and
  // rests on frame 5.
  if (!a.playing) return a.stopped_at;
  const int length = a.to - a.from + 1;
  // Unsigned subtraction stays right when GetTickCount wraps round to 0, after about 49.7 days.
  const DWORD steps = (GetTickCount() - a.started) / static_cast<DWORD>(a.frame_ms);
  if (a.repeat > 0 && steps >= static_cast<DWORD>(a.repeat) * static_cast<DWORD>(length)) {
    return a.to;
  }
  return a.from + static_cast<int>(steps % static_cast<DWORD>(length));
}

void Win32DialogWindow::AnimationPlay(int id, int from, int to, int repeat) {
  HWND item = Item(id);
  auto it = animations_.find(id);
  if (!item || it == animations_.end() || it->second.clip == 0) return;
  Animation& a = it->second;
  const int last = a.frames - 1;
  // AnimationFrameNow works from the range and start time of the play before, so it is asked
  // before they are replaced.
  a.from = from == kCurrentFrame ? AnimationFrameNow(a) : std::clamp(from, 0, last);
  a.to = to == kLastFrame ? last : std::clamp(to, 0, last);
  if (a.to < a.from) a.to = a.from;
  a.repeat = repeat;
  a.started = GetTickCount();
  // A play of no repeats shows its first frame and stops there.
  if (repeat == 0 || a.from == a.to) {
    SendMessageW(item, ACM_PLAY, 1, MAKELONG(a.from, a.from));
    a.playing = false;
    a.stopped_at = a.from;
    return;
  }
  // The first frame goes in the low word and the last in the high word. A repeat of -1 plays
  // without end, and AnimationFrameNow then keeps cycling through the range.
  SendMessageW(item, ACM_PLAY, static_cast<WPARAM>(repeat), MAKELONG(a.from, a.to));
  a.playing = true;
}

void Win32DialogWindow::AnimationStop(int id) {
  HWND item = Item(id);
  auto it = animations_.find(id);
  if (!item || it == animations_.end()) return;
  // Reckoned while playing is still true: once it is false, AnimationFrameNow returns stopped_at
  // itself.
  it->second.stopped_at = AnimationFrameNow(it->second);
  it->second.playing = false;
  SendMessageW(item, ACM_STOP, 0, 0);
}

void Win32DialogWindow::AddToolTip(int id, const std::string& text) {
  HWND item = Item(id);
  if (!item) return;
  if (!tooltip_) {
    // One tooltip window serves all controls and is made at the first request. This window owns
    // it, so the system destroys it along with this window.
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               module_, nullptr);
    if (!tooltip_) return;
  }
  std::wstring wide = Wide(text);
  TTTOOLINFOW tool{};
  // The size the common controls of every Windows version accept.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // Identified by the control's window; the tooltip watches the control's mouse messages
  // itself and keeps its own copy of the text.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(item);
  tool.lpszText = wide.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32DialogWindow::SetWindowIcon(int image) {
  HICON big = LoadIconAt(module_, image, GetSystemMetrics(SM_CXICON));
  HICON small = LoadIconAt(module_, image, GetSystemMetrics(SM_CXSMICON));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  // The window does not copy its icons, so the old ones go only after WM_SETICON has replaced
  // them. icon_big_ is also what PaintMinimised draws.
  if (icon_big_) DestroyIcon(icon_big_);
  if (icon_small_) DestroyIcon(icon_small_);
  icon_big_ = big;
  icon_small_ = small;
}

void Win32DialogWindow::SetTimer(int timer_id, int milliseconds) {
  // With no callback the ticks come as WM_TIMER and reach DispatchTimer. Setting an id that is
  // already running restarts it with the new interval.
  if (hwnd_) ::SetTimer(hwnd_, static_cast<UINT_PTR>(timer_id), static_cast<UINT>(milliseconds),
                        nullptr);
}

void Win32DialogWindow::KillTimer(int timer_id) {
  // A tick already in the message queue is not withdrawn and can still reach the dialog after
  // this.
  if (hwnd_) ::KillTimer(hwnd_, static_cast<UINT_PTR>(timer_id));
}

// MessageBox runs its own message loop, so this window's timer ticks go on arriving while
// the box is open.
int Win32DialogWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                      uint32_t style) {
  // While RunInitDialog runs, the window is normally not on the screen yet, so a box shown from
  // there has no owner.
  HWND owner = hwnd_ && IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), style);
  if (answer == IDYES) return kIdYes;
  if (answer == IDNO) return kIdNo;
  return kIdOk;
}

bool Win32DialogWindow::ChooseFile(const FileDialogRequest& request, std::string* path) {
  // Each label and each pattern ends in a null, and one more null closes the list: the label
  // Images with the pattern *.img becomes Images, null, *.img, null, null.
  std::wstring filter;
  for (const auto& [label, pattern] : request.filters) {
    filter += Wide(label) + L'\0' + Wide(pattern) + L'\0';
  }
  filter += L'\0';
  std::wstring file(kFileNameBuffer, L'\0');
  const std::wstring initial = Wide(request.initial_name);
  // The buffer carries the initial name in and the chosen path out. A longer name is cut so that
  // one place stays free for the terminator.
  std::copy_n(initial.begin(), std::min<size_t>(initial.size(), kFileNameBuffer - 1),
              file.begin());

  // The folder of the request's start path when it is one; else the system's choice (the
  // folder used last, or Documents).
  std::wstring start_folder = Wide(FolderOfPath(request.start_path));
  if (!request.start_path.empty() && start_folder.empty()) start_folder = L".";
  const DWORD attributes =
      start_folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(start_folder.c_str());
  const bool start_there =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  const std::wstring title = Wide(FileDialogTitle(request.purpose));

  // The structure only points at filter, file, title and start_folder, so these must live until
  // the chooser returns.
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = hwnd_;
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = file.data();
  open.nMaxFile = kFileNameBuffer;
  open.lpstrTitle = title.c_str();
  open.lpstrInitialDir = start_there ? start_folder.c_str() : nullptr;
  BOOL chosen = FALSE;
  if (request.purpose == FileDialogPurpose::Save) {
    // No replace question here: the command that writes the file asks before it replaces
    // one. A new name is asked about as in the open chooser.
    open.Flags = OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (request.prompt_to_create) open.Flags |= OFN_CREATEPROMPT;
    chosen = GetSaveFileNameW(&open);
  } else {
    open.Flags = OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_EXPLORER;
    if (request.prompt_to_create) open.Flags |= OFN_CREATEPROMPT;
    chosen = GetOpenFileNameW(&open);
  }
  // Cancel and failure look the same here, and *path keeps its old value.
  if (!chosen) return false;
  *path = Utf8(file.c_str(), wcslen(file.c_str()));
  return true;
}

void Win32DialogWindow::DragAcceptFiles(bool accept) {
  if (!hwnd_) return;
  if (accept) AllowDropsFromLowerIntegrity();
  ::DragAcceptFiles(hwnd_, accept ? TRUE : FALSE);
}

}  // namespace orvane::fw::win32
