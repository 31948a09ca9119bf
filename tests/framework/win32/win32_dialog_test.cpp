// Risk: the native Windows window differs from the program's templates (a control missing,
// misplaced, of the wrong kind, a wrong frame or font), closes on Enter, Escape, the close
// request or F1, stops its timer while a message box is open, loses dropped files, or its
// resources (pictures, clips, strings in both languages, version) are missing or wrong.
// The dialogs run from this executable's own resources, the same ones orvane.exe carries.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/cancel_event_win32.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/dialog.h"
#include "framework/win32/win32_dialog_window.h"
#include "framework/win32/win32_platform.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/win32/win32_text.h"

namespace orvane {
namespace {

// A dialog of any template whose initialisation runs the test's body, with the default and
// cancel actions counted and one button bound to end it.
class ProbeDialog : public fw::Dialog {
 public:
  // `end_button` is the command id whose click ends the dialog with `kIdOk`. `body` is kept and
  // run once the window exists, from within `OnInitDialog`, so a test must call `DoModal` for its
  // checks to happen at all.
  ProbeDialog(int template_id, int end_button, std::function<void(ProbeDialog&, HWND)> body)
      : fw::Dialog(template_id), end_button_(end_button), body_(std::move(body)) {}

  int default_actions = 0;
  int cancel_actions = 0;
  int timer_ticks = 0;
  // Optional. A test can set it after construction, so that its handler can refer to locals of the
  // test. `timer_ticks` goes up before the call, so the handler sees 1 on the first tick.
  std::function<void(ProbeDialog&, int)> on_timer;
  std::vector<std::string> dropped;

 protected:
  bool OnInitDialog() override {
    fw::Dialog::OnInitDialog();
    // The cast relies on the fixture having installed a `Win32Platform`. The last entry of
    // `OpenWindows` is taken as this dialog's own window, which holds as long as no other window
    // is opened before the body runs.
    HWND hwnd = static_cast<fw::win32::Win32Platform&>(fw::CurrentPlatform())
                    .OpenWindows()
                    .back()
                    ->Handle();
    // The body runs before the modal loop handles the queue. Messages it posts wait until the
    // dialog runs, while messages it sends are handled before the call returns.
    body_(*this, hwnd);
    return true;
  }
  // Neither override calls the base class or `EndDialog`, so Enter or a close request is only
  // counted. The dialog ends through the bound button or an explicit `EndDialog`.
  void OnOK() override { ++default_actions; }
  void OnCancel() override { ++cancel_actions; }
  void DeclareMessageMap(fw::MessageMap& map) override {
    map.OnCommand(fw::Notification::Clicked, end_button_, [this] { EndDialog(fw::kIdOk); });
    map.OnTimer([this](int id) {
      ++timer_ticks;
      if (on_timer) on_timer(*this, id);
    });
    map.OnDropFiles([this](const fw::DroppedFiles& files) { dropped = files.paths; });
  }

 private:
  int end_button_;
  std::function<void(ProbeDialog&, HWND)> body_;
};

class Win32DialogTest : public ::testing::Test {
 protected:
  // The platform has to be in place before a dialog is run. `TearDown` takes it out again while
  // `platform_` still exists, so no pointer to a destroyed member stays behind.
  void SetUp() override { fw::SetPlatform(&platform_); }
  void TearDown() override { fw::SetPlatform(nullptr); }

  fw::win32::Win32Platform platform_{GetModuleHandleW(nullptr)};
};

std::string ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return Utf8(name);
}

std::string TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return Utf8(text);
}

const char* ExpectedClass(fw::ControlKind kind) {
  switch (kind) {
    case fw::ControlKind::Edit:
      return "Edit";
    case fw::ControlKind::ComboBox:
      return "ComboBox";
    case fw::ControlKind::Static:
      return "Static";
    case fw::ControlKind::Progress:
      return "msctls_progress32";
    case fw::ControlKind::Animation:
      return "SysAnimate32";
    // Push buttons, radio buttons, check boxes and group boxes share the window class Button. They
    // differ only in their style bits, which the template test looks at separately.
    default:
      return "Button";
  }
}

TEST_F(Win32DialogTest, EveryTemplateResourceMatchesItsTemplateData) {
  for (int id : {IDD_KESTREL_DIALOG, IDD_KESTREL_SELECT, IDD_KESTREL_ATTENTION}) {
    SCOPED_TRACE("template " + std::to_string(id));
    const fw::DialogTemplate& t = *fw::FindDialogTemplate(id);
    int end_button = IDC_ATTENTION_OK;
    if (id == IDD_KESTREL_DIALOG) end_button = IDC_EXIT_BUTTON;
    if (id == IDD_KESTREL_SELECT) end_button = IDC_SELECT_OK;
    ProbeDialog dialog(id, end_button, [&t](ProbeDialog& d, HWND hwnd) {
      const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
      const LONG ex_style = GetWindowLongW(hwnd, GWL_EXSTYLE);
      // `WS_CAPTION` is made of two bits, the border and the dialog frame. Comparing with the
      // whole mask keeps a window that has only a border from counting as one with a title bar.
      EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, (t.frame & fw::kCaptionBar) != 0);
      EXPECT_EQ((style & WS_SYSMENU) != 0, (t.frame & fw::kSystemMenu) != 0);
      EXPECT_EQ((ex_style & WS_EX_APPWINDOW) != 0, (t.frame & fw::kAppWindow) != 0);
      if (t.frame & fw::kCaptionBar) {
        EXPECT_EQ(TextOf(hwnd), t.caption);
      }

      LOGFONTW font{};
      // The structure starts zeroed, so if the window has no font of its own the face stays empty
      // and the comparison below fails instead of reading leftovers.
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_EQ(Utf8(font.lfFaceName), t.font_face);
      HDC screen = GetDC(nullptr);
      // A font's `lfHeight` is negative when it gives the character height, hence the absolute
      // value. Points become pixels at 72 to the inch: 9 points at 96 dots per inch give 9 * 96 /
      // 72 = 12.
      EXPECT_EQ(std::abs(font.lfHeight), MulDiv(t.font_points, GetDeviceCaps(screen, LOGPIXELSY), 72));
      ReleaseDC(nullptr, screen);

      RECT client_du = {0, 0, t.width, t.height};
      // The template's size is in dialog units and describes the client area, not the outer frame.
      // The conversion depends on the dialog's font, so a wrong font would also show up as wrong
      // sizes here.
      MapDialogRect(hwnd, &client_du);
      RECT client;
      GetClientRect(hwnd, &client);
      EXPECT_EQ(client.right, client_du.right);
      EXPECT_EQ(client.bottom, client_du.bottom);

      // The windows come in template order, which is also the tab order.
      HWND child = GetWindow(hwnd, GW_CHILD);
      for (const fw::ControlTemplate& c : t.controls) {
        SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text + "\"");
        ASSERT_NE(child, nullptr);
        // Only the low words are compared because an id of -1 may come back as 65535. Both have
        // the low word 0xFFFF.
        EXPECT_EQ(LOWORD(GetDlgCtrlID(child)), LOWORD(c.id));
        EXPECT_EQ(ClassOf(child), ExpectedClass(c.kind));
        const LONG cs = GetWindowLongW(child, GWL_STYLE);
        EXPECT_EQ((cs & WS_TABSTOP) != 0, (c.style & fw::kTabStop) != 0);
        if (c.kind == fw::ControlKind::PushButton || c.kind == fw::ControlKind::RadioButton) {
          EXPECT_EQ((cs & BS_BITMAP) != 0, (c.style & fw::kShowsBitmap) != 0);
          EXPECT_EQ((cs & BS_ICON) != 0, (c.style & fw::kShowsIcon) != 0);
        }
        if (c.kind == fw::ControlKind::PushButton) {
          // No push button is the default one: Enter must not press a button by itself.
          EXPECT_EQ(cs & BS_TYPEMASK, BS_PUSHBUTTON);
        }
        if (!(c.style & fw::kStaticPicture) && c.kind != fw::ControlKind::ComboBox &&
            c.kind != fw::ControlKind::Progress && c.kind != fw::ControlKind::Animation) {
          EXPECT_EQ(TextOf(child), c.text);
        }
        // The dialog manager converts the place and the size each on its own.
        RECT place = {c.x, c.y, c.width, c.height};
        // The width and height sit in the right and bottom fields, so each is rounded by itself.
        // With a base unit 7 pixels wide, x 1 and width 2 become 2 and 4 pixels. Passing the right
        // edge 3 instead would give 5, and so a width of 3.
        MapDialogRect(hwnd, &place);
        RECT got;
        GetWindowRect(child, &got);
        // `GetWindowRect` answers in screen coordinates, while the template places controls
        // relative to the dialog's client area. The rectangle is converted as its two corner
        // points.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, place.left);
        EXPECT_EQ(got.top, place.top);
        // A drop-down list is as high as its closed box; a picture as large as its picture.
        if (c.kind != fw::ControlKind::ComboBox && !(c.style & fw::kStaticPicture)) {
          EXPECT_EQ(got.right - got.left, place.right);
          EXPECT_EQ(got.bottom - got.top, place.bottom);
        }
        child = GetWindow(child, GW_HWNDNEXT);
      }
      EXPECT_EQ(child, nullptr) << "a control the template does not have";
      d.EndDialog(fw::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
  }
}

// The font record of an extended dialog template resource: after the fixed header, the
// menu, class and caption (each a 0xFFFF ordinal or a string), then points, weight,
// italic, character set and face.
struct TemplateFont {
  // The defaults mean that no font was read. A character set in the resource is one byte, so -1
  // can never equal a stored one, and a missing template fails the comparison.
  int points = 0;
  int charset = -1;
  std::string face;
};

// Returns the word after the field. An ordinal takes two words, the 0xFFFF mark and its number. A
// string runs to its zero word, so an empty one takes a single word.
const WORD* SkipNameOrOrdinal(const WORD* p) {
  if (*p == 0xFFFF) return p + 2;
  while (*p) ++p;
  return p + 1;
}

TemplateFont FontOfTemplateResource(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
  TemplateFont font;
  if (!found) return font;
  const auto* p = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
  if (p[0] != 1 || p[1] != 0xFFFF) return font;  // not an extended template
  // The help id and the two styles are double words and the rest single words: 1 + 1 + 2 + 2 + 2 +
  // 1 + 4 = 13.
  p += 13;  // version, signature, help id, extended style, style, count, x, y, cx, cy
  // The innermost call runs first, so the fields are passed in their stored order: menu, class,
  // caption. Afterwards `p` stands on the font record.
  p = SkipNameOrOrdinal(SkipNameOrOrdinal(SkipNameOrOrdinal(p)));
  font.points = p[0];
  // Word 0 holds the points and word 1 the weight. Word 2 holds two bytes, italic first and the
  // character set second, and the face name starts at word 3.
  font.charset = reinterpret_cast<const BYTE*>(p + 2)[1];
  font.face = Utf8(reinterpret_cast<const wchar_t*>(p + 3));
  return font;
}

TEST_F(Win32DialogTest, TemplateResourcesNameTheTemplateFontAndCharacterSet) {
  for (int id : {IDD_KESTREL_DIALOG, IDD_KESTREL_SELECT, IDD_KESTREL_ATTENTION}) {
    const fw::DialogTemplate& t = *fw::FindDialogTemplate(id);
    const TemplateFont font = FontOfTemplateResource(id);
    EXPECT_EQ(font.points, t.font_points) << id;
    EXPECT_EQ(font.face, t.font_face) << id;
    EXPECT_EQ(font.charset, t.font_japanese ? SHIFTJIS_CHARSET : DEFAULT_CHARSET) << id;
  }
}

TEST_F(Win32DialogTest, EnterEscapeCloseAndHelpLeaveTheDialogOpen) {
  ProbeDialog dialog(IDD_KESTREL_SELECT, IDC_SELECT_CANCEL, [](ProbeDialog&, HWND hwnd) {
    // Delivered in order once the dialog runs; the last press ends it.
    HWND focus = GetDlgItem(hwnd, IDC_SELECT_CFAST);
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    HELPINFO help{};
    help.cbSize = sizeof help;
    // Sent rather than posted: `help` lives on this stack frame and must still exist while the
    // message is handled. It is therefore processed before the key presses queued above.
    SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_SELECT_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_SELECT_CANCEL)));
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
  // Exactly one, so the help request and the close requests must not end up in the default action.
  EXPECT_EQ(dialog.default_actions, 1);  // Enter on a radio button
  // Escape, `WM_CLOSE` and `SC_CLOSE` each ask to close. At least two of the three must arrive as
  // a cancel, and that `DoModal` returned `kIdOk` shows that none of them ended the dialog.
  EXPECT_GE(dialog.cancel_actions, 2);   // Escape, the close request
}

TEST_F(Win32DialogTest, TimerTicksKeepArrivingWhileAMessageBoxIsOpen) {
  constexpr char kBoxCaption[] = "Orvane timer probe";
  // Atomic because the dialog's thread counts the ticks while the `closer` thread waits for them.
  std::atomic<int> ticks_during_box{0};
  std::atomic<bool> box_open{false};
  ProbeDialog dialog(IDD_KESTREL_DIALOG, IDC_EXIT_BUTTON,
                     [](ProbeDialog& d, HWND) { d.SetTimer(7, 20); });
  dialog.on_timer = [&](ProbeDialog& d, int id) {
    EXPECT_EQ(id, 7);
    // `ShowMessageBox` does not return until the box closes, so these ticks arrive nested inside
    // the first tick's handler. The flag makes them count and return instead of opening another
    // box.
    if (box_open) {
      ++ticks_during_box;
      return;
    }
    // Only the first tick opens the box. A tick that was still on its way after the box closed
    // finds a higher count and does nothing.
    if (d.timer_ticks != 1) return;
    box_open = true;
    // The thread must start before the box opens, because this one is held inside `ShowMessageBox`
    // until somebody closes it. Both waits are limited to 500 rounds of 10 ms, about five seconds.
    // If the timer stands still the box is closed all the same, and the tick count at the end
    // fails the test.
    std::thread closer([&] {
      // Closes the box once the window has had five ticks while it was open.
      for (int i = 0; i < 500 && ticks_during_box < 5; ++i) Sleep(10);
      for (int i = 0; i < 500; ++i) {
        if (HWND box = FindWindowA(nullptr, kBoxCaption)) {
          PostMessageW(box, WM_COMMAND, IDOK, 0);
          return;
        }
        Sleep(10);
      }
    });
    d.ShowMessageBox("ticks", kBoxCaption, fw::kBoxIconInformation);
    // The thread uses locals of the test by reference, and a `std::thread` destroyed while still
    // joinable ends the process, so it is joined before the handler goes on.
    closer.join();
    box_open = false;
    d.KillTimer(7);
    d.EndDialog(fw::kIdOk);
  };
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
  EXPECT_GE(ticks_during_box.load(), 5);
}

TEST_F(Win32DialogTest, DroppedFilesReachTheHandlerInOrder) {
  // The layout a drop carries: each path ends with a null and one more null ends the list. The
  // nulls are added as single characters because a string built from a literal stops at the first
  // one.
  const std::wstring names = std::wstring(L"C:\\cards\\first.bin") + L'\0' +
                             L"C:\\cards\\\x30c9\x30e9\x30a4\x30d6.bin" + L'\0' + L'\0';
  ProbeDialog dialog(IDD_KESTREL_DIALOG, IDC_EXIT_BUTTON, [&names](ProbeDialog& d, HWND hwnd) {
    d.DragAcceptFiles(true);
    EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    // `GHND` asks for a movable block filled with zeros, so the drop point and the other fields
    // not set below are zero.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // `pFiles` is the distance in bytes from the start of the structure to the list, which the
    // copy puts directly behind the header at `drop + 1`. `fWide` marks the names as UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // Posted ahead of the exit button's click, so the files are handled before the dialog ends.
    PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_EXIT_BUTTON, BN_CLICKED), 0);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
  ASSERT_EQ(dialog.dropped.size(), 2u);
  EXPECT_EQ(dialog.dropped[0], "C:\\cards\\first.bin");
  // The same name in UTF-8: the first character, U+30C9, becomes the bytes e3 83 89.
  EXPECT_EQ(dialog.dropped[1], "C:\\cards\\\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96.bin");
}

SIZE BitmapSize(HBITMAP bitmap) {
  // Zeroed first, so a handle that is not a bitmap gives a size of 0 by 0.
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  return {bm.bmWidth, bm.bmHeight};
}

TEST_F(Win32DialogTest, PicturesAndClipsLoadFromTheResources) {
  ProbeDialog dialog(IDD_KESTREL_DIALOG, IDC_EXIT_BUTTON, [](ProbeDialog& d, HWND hwnd) {
    const struct {
      int control, image, width, height;
    } kBitmaps[] = {{IDC_BACKUP_BUTTON, IDB_BACKUP, 104, 55},
                    {IDC_BACKUP_BUTTON, IDB_BACKUP_GREY, 104, 55},
                    {IDC_RECOVERY_BUTTON, IDB_RECOVERY, 104, 55},
                    {IDC_RECOVERY_BUTTON, IDB_RECOVERY_GREY, 104, 55},
                    {IDC_EXIT_BUTTON, IDB_EXIT, 32, 32}};
    for (const auto& b : kBitmaps) {
      SCOPED_TRACE("bitmap " + std::to_string(b.image));
      // The picture is read back from the button itself, so the check covers the resource, its
      // loading and its assignment. Buttons listed twice also show that a second picture replaces
      // the first.
      d.SetButtonImage(b.control, b.image);
      auto shown = reinterpret_cast<HBITMAP>(
          SendDlgItemMessageW(hwnd, b.control, BM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_NE(shown, nullptr);
      const SIZE size = BitmapSize(shown);
      EXPECT_EQ(size.cx, b.width);
      EXPECT_EQ(size.cy, b.height);
      // The transparent corner takes the button face colour of this system.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, shown);
      EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNFACE));
      // A bitmap can be selected into only one device context at a time. It is put back out before
      // the context is deleted, so that the button can go on drawing it.
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    for (int icon : {IDI_BROWSE, IDI_BROWSE_GREY}) {
      d.SetButtonImage(IDC_BROWSE_BUTTON, icon);
      EXPECT_NE(SendDlgItemMessageW(hwnd, IDC_BROWSE_BUTTON, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    }
    // Image 0 takes the icon away, and the button must then report none.
    d.SetButtonImage(IDC_BROWSE_BUTTON, 0);
    EXPECT_EQ(SendDlgItemMessageW(hwnd, IDC_BROWSE_BUTTON, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    for (int icon : {IDI_REFRESH, IDI_REFRESH_GREY}) {
      d.SetButtonImage(IDC_REFRESH_BUTTON, icon);
      EXPECT_NE(SendDlgItemMessageW(hwnd, IDC_REFRESH_BUTTON, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    }
    d.SetWindowIcon(IDR_MAINFRAME);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);

    // The animation control plays only uncompressed or RLE8 clips: it refuses others.
    for (int clip : {IDR_CLIP_BACKUP, IDR_CLIP_RECOVERY}) {
      EXPECT_TRUE(d.AnimationOpen(IDC_ANIMATION, clip)) << "clip " << clip;
      d.AnimationPlay(IDC_ANIMATION, 0, fw::kLastFrame, fw::kRepeatForever);
      d.AnimationStop(IDC_ANIMATION);
    }
    // An id that no clip has is refused, while 0, which asks for no clip, counts as success.
    EXPECT_FALSE(d.AnimationOpen(IDC_ANIMATION, 999));
    EXPECT_TRUE(d.AnimationOpen(IDC_ANIMATION, 0));
    d.EndDialog(fw::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);

  ProbeDialog select(IDD_KESTREL_SELECT, IDC_SELECT_OK, [](ProbeDialog& d, HWND hwnd) {
    d.SetButtonImage(IDC_SELECT_CFAST, IDB_CARD_CFAST);
    d.SetButtonImage(IDC_SELECT_SD, IDB_CARD_SD);
    for (auto [control, width, height] : {std::tuple{IDC_SELECT_CFAST, 157, 33},
                                          std::tuple{IDC_SELECT_SD, 116, 29}}) {
      auto shown = reinterpret_cast<HBITMAP>(
          SendDlgItemMessageW(hwnd, control, BM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(BitmapSize(shown).cx, width);
      EXPECT_EQ(BitmapSize(shown).cy, height);
    }
    d.EndDialog(fw::kIdOk);
  });
  EXPECT_EQ(select.DoModal(), fw::kIdOk);

  ProbeDialog warning(IDD_KESTREL_ATTENTION, IDC_ATTENTION_OK, [](ProbeDialog& d, HWND hwnd) {
    // The heading picture is the only static without an id that shows a bitmap.
    HWND picture = nullptr;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      // The type bits of a static form a number, not separate flags, so they are masked and
      // compared as a whole.
      if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) picture = c;
    }
    ASSERT_NE(picture, nullptr);
    // The body sets no picture here, so this bitmap has to come with the template.
    auto shown = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(BitmapSize(shown).cx, 204);
    EXPECT_EQ(BitmapSize(shown).cy, 31);
    d.EndDialog(fw::kIdOk);
  });
  EXPECT_EQ(warning.DoModal(), fw::kIdOk);
}

TEST_F(Win32DialogTest, CheckingARadioButtonClearsTheOtherOfItsGroup) {
  ProbeDialog dialog(IDD_KESTREL_SELECT, IDC_SELECT_OK, [](ProbeDialog& d, HWND hwnd) {
    d.SetCheck(IDC_SELECT_CFAST, true);
    // `BM_SETCHECK` by itself changes only the button it is sent to. Clearing the other button of
    // the group is therefore something `SetCheck` has to bring about.
    d.SetCheck(IDC_SELECT_SD, true);
    EXPECT_FALSE(d.IsChecked(IDC_SELECT_CFAST));
    EXPECT_TRUE(d.IsChecked(IDC_SELECT_SD));
    // A click does the same through the system's radio button group.
    SendDlgItemMessageW(hwnd, IDC_SELECT_CFAST, BM_CLICK, 0, 0);
    EXPECT_TRUE(d.IsChecked(IDC_SELECT_CFAST));
    EXPECT_FALSE(d.IsChecked(IDC_SELECT_SD));
    d.EndDialog(fw::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
}

TEST_F(Win32DialogTest, ControlRequestsReachTheirControls) {
  ProbeDialog dialog(IDD_KESTREL_DIALOG, IDC_EXIT_BUTTON, [](ProbeDialog& d, HWND hwnd) {
    // UTF-8 in and out, although the window stores UTF-16. Text beyond ASCII shows that both
    // conversions fit together.
    d.SetItemText(IDC_FILE_NAME, "C:\\\xe3\x83\x89\xe3\x83\xa9.bin");
    EXPECT_EQ(d.ItemText(IDC_FILE_NAME), "C:\\\xe3\x83\x89\xe3\x83\xa9.bin");
    d.SetItemInt(IDC_PERCENT, -42);
    EXPECT_EQ(d.ItemText(IDC_PERCENT), "-42");
    EXPECT_EQ(d.ComboGetCurSel(IDC_DRIVE_LIST), -1);
    EXPECT_EQ(d.ComboAddString(IDC_DRIVE_LIST, "E: (Disk 1)"), 0);
    EXPECT_EQ(d.ComboAddString(IDC_DRIVE_LIST, "F: (Disk 2)"), 1);
    EXPECT_EQ(d.ComboGetCurSel(IDC_DRIVE_LIST), -1) << "adding selects nothing";
    d.ComboSetCurSel(IDC_DRIVE_LIST, 1);
    EXPECT_EQ(d.ComboGetCurSel(IDC_DRIVE_LIST), 1);
    EXPECT_EQ(d.ItemText(IDC_DRIVE_LIST), "F: (Disk 2)");
    d.ComboResetContent(IDC_DRIVE_LIST);
    EXPECT_EQ(d.ComboGetCurSel(IDC_DRIVE_LIST), -1);
    d.ProgressSetRange(IDC_PROGRESS, 0, 100);
    d.ProgressSetPos(IDC_PROGRESS, 37);
    EXPECT_EQ(SendDlgItemMessageW(hwnd, IDC_PROGRESS, PBM_GETPOS, 0, 0), 37);
    d.EnableItem(IDC_VERIFY, false);
    EXPECT_FALSE(d.IsItemEnabled(IDC_VERIFY));
    // The check box is still disabled from the step before. That stops the user's clicks but must
    // not stop the program from setting it.
    d.SetCheck(IDC_VERIFY, true);
    EXPECT_TRUE(d.IsChecked(IDC_VERIFY));
    // Requests for ids the window does not have do nothing.
    d.SetItemText(4242, "x");
    EXPECT_EQ(d.ItemText(4242), "");
    EXPECT_EQ(d.ItemText(fw::kNoControlId), "");
    d.EndDialog(fw::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
}

TEST_F(Win32DialogTest, AnEndDuringInitialisationNeverShowsTheWindow) {
  HWND seen = nullptr;
  ProbeDialog dialog(IDD_KESTREL_SELECT, IDC_SELECT_OK, [&seen](ProbeDialog& d, HWND hwnd) {
    seen = hwnd;
    d.EndDialog(fw::kIdCancel);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdCancel);
  // By the time `DoModal` returns, the window must be destroyed, not just hidden.
  EXPECT_FALSE(IsWindow(seen));
}

// The string table resource of one language: the text of `id`, or nothing.
bool ResourceString(int id, WORD language, std::wstring* text) {
  HMODULE module = GetModuleHandleW(nullptr);
  // String resources are stored in blocks of 16, numbered from 1. Id 100 is in block 100 / 16 + 1
  // = 7, at position 100 % 16 = 4.
  HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1),
                                language);
  if (!found) return false;
  const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
  // Each entry is a length word followed by that many characters, without a terminator. An unused
  // id is a lone zero length, so the same step passes over it. For id 100 four entries are
  // skipped.
  for (int i = 0; i < id % 16; ++i) p += 1 + *p;
  if (*p == 0) return false;
  text->assign(p + 1, *p);
  return true;
}

TEST_F(Win32DialogTest, StringTableResourceHoldsEveryTextInBothLanguages) {
  // The language is a program-wide setting, so it is saved here and put back after the loop for
  // the tests that follow.
  const Language before = CurrentLanguage();
  int found = 0;
  for (int id = 100; id < 140; ++id) {
    for (auto [language, langid] :
         {std::pair{Language::English, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
          std::pair{Language::Japanese, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)}}) {
      SetLanguage(language);
      std::string text;
      const bool known = LoadText(id, &text);
      std::wstring stored;
      // Ids without a text are compared too: the resource must lack exactly those that `LoadText`
      // does not know.
      ASSERT_EQ(ResourceString(id, langid, &stored), known) << "string " << id;
      if (known) {
        EXPECT_EQ(stored, Wide(text)) << "string " << id;
        ++found;
      }
    }
  }
  SetLanguage(before);
  // 22 texts in each of two languages. Without this count, two tables that were both empty would
  // agree on every id and pass.
  EXPECT_EQ(found, 2 * 22);
}

TEST_F(Win32DialogTest, VersionTextComesFromTheVersionResource) {
  EXPECT_EQ(VersionText(), " Version 1, 0, 3, 0");
}

TEST_F(Win32DialogTest, SecondInstanceMarkerSeesTheFirst) {
  // The process id keeps test runs at the same time from seeing each other's marker.
  const std::string name = "ORVANE_TEST_MUTEX_" + std::to_string(GetCurrentProcessId());
  // Starts as true, so the check for false below shows that the call really wrote it.
  bool exists = true;
  std::string error;
  auto first = platform_.CreateInstanceMarker(name, &exists, &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_FALSE(exists);
  auto second = platform_.CreateInstanceMarker(name, &exists, &error);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(exists);
  // The marker is the logon session's: the same object as "Local\" names it.
  HANDLE local = OpenMutexA(SYNCHRONIZE, FALSE, ("Local\\" + name).c_str());
  EXPECT_NE(local, nullptr);
  // A named mutex lives until its last handle is closed. Left open, this one would keep the name
  // in use and the third marker would find it taken.
  if (local) CloseHandle(local);
  first.reset();
  second.reset();
  auto third = platform_.CreateInstanceMarker(name, &exists, &error);
  EXPECT_FALSE(exists) << "the marker outlived every copy that held it";
}

TEST_F(Win32DialogTest, NamedCancelEventFollowsTheCancelFlag) {
  PublishCancelEvent();
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "Event_Kestrel");
  ASSERT_NE(event, nullptr);
  // A timeout of zero only asks for the state and never blocks: `WAIT_TIMEOUT` means not
  // signalled, `WAIT_OBJECT_0` signalled.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CancelEvent.Set();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CancelEvent.Reset();
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // `CancelEvent` outlives this test, so its mirror is removed before the test ends.
  CancelEvent.SetMirror(nullptr);
  CloseHandle(event);
}

}  // namespace
}  // namespace orvane
