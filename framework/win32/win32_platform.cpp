// The Win32 implementation of the dialog framework: modal runs, ownerless and worker message
// boxes, the single-instance mutex and finding the first copy's window.
#include "framework/win32/win32_platform.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "framework/win32/win32_dialog_window.h"
#include "storage/win32/win32_text.h"

namespace orvane::fw::win32 {
namespace {

constexpr wchar_t kPostBoxClass[] = L"OrvaneWorkerMessageBoxes";
constexpr UINT kShowPostedBox = WM_APP + 1;

struct PostedBox {
  std::wstring text;
  std::wstring caption;
};

int Answer(int answer) {
  if (answer == IDYES) return kIdYes;
  if (answer == IDNO) return kIdNo;
  return kIdOk;
}

class MutexMarker : public InstanceMarker {
 public:
  explicit MutexMarker(HANDLE mutex) : mutex_(mutex) {}
  ~MutexMarker() override { CloseHandle(mutex_); }
  MutexMarker(const MutexMarker&) = delete;
  MutexMarker& operator=(const MutexMarker&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

Win32Platform::Win32Platform(HINSTANCE module) : module_(module) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES | ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  // A message-only window of the window thread: boxes posted to it are shown by whatever
  // message loop runs on that thread, the dialog manager's included.
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = PostBoxProc;
  window_class.hInstance = module_;
  window_class.lpszClassName = kPostBoxClass;
  RegisterClassExW(&window_class);
  post_box_window_ = CreateWindowExW(0, kPostBoxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, module_, nullptr);
}

Win32Platform::~Win32Platform() {
  if (post_box_window_) DestroyWindow(post_box_window_);
}

LRESULT CALLBACK Win32Platform::PostBoxProc(HWND hwnd, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == kShowPostedBox) {
    std::unique_ptr<PostedBox> box(reinterpret_cast<PostedBox*>(lparam));
    MessageBoxW(nullptr, box->text.c_str(), box->caption.c_str(), MB_OK | MB_ICONERROR);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int Win32Platform::RunModal(Dialog& dialog, const DialogTemplate& tmpl) {
  // The innermost open dialog owns the new one while it is on the screen.
  HWND owner = nullptr;
  if (!open_.empty() && open_.back()->Handle() && IsWindowVisible(open_.back()->Handle())) {
    owner = open_.back()->Handle();
  }
  Win32DialogWindow window(dialog, tmpl, module_);
  open_.push_back(&window);
  dialog.AttachWindow(&window);
  const int result = window.Run(owner);
  dialog.DetachWindow();
  open_.pop_back();
  return result;
}

int Win32Platform::ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                                           uint32_t style) {
  return Answer(MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), style));
}

void Win32Platform::PostWorkerMessageBox(const std::string& text, const std::string& caption) {
  auto box = std::make_unique<PostedBox>(PostedBox{Wide(text), Wide(caption)});
  if (post_box_window_ &&
      PostMessageW(post_box_window_, kShowPostedBox, 0, reinterpret_cast<LPARAM>(box.get()))) {
    box.release();  // the window thread owns it now
  }
}

std::unique_ptr<InstanceMarker> Win32Platform::CreateInstanceMarker(const std::string& name,
                                                                    bool* already_exists,
                                                                    std::string* error) {
  // A mutex of the logon session's own name space, named so ("Local\"): one copy per
  // logged-on desktop, and a copy in another session (another user, a remote desktop) is
  // not this one's. A name without prefix lands in the same name space.
  const std::wstring session_name = L"Local\\" + Wide(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, session_name.c_str());
  if (!mutex) {
    *error =
        "CreateMutex of " + name + " failed (Windows error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  *already_exists = GetLastError() == ERROR_ALREADY_EXISTS;
  return std::make_unique<MutexMarker>(mutex);
}

bool Win32Platform::BringWindowForward(const std::string&, const std::string& caption) {
  HWND window = FindWindowW(nullptr, Wide(caption).c_str());
  if (!window) return false;
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace orvane::fw::win32
