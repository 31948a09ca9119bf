// The native Win32 implementation of the dialog framework: dialogs from the executable's
// template resources, run modally by the system's dialog manager; the single-instance
// marker is a named mutex of the logon, and a second copy finds the first one's window by
// its caption.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/platform.h"

namespace orvane::fw::win32 {

class Win32DialogWindow;

class Win32Platform : public Platform {
 public:
  // `module`: the module holding the dialog templates, pictures and clips (the program).
  explicit Win32Platform(HINSTANCE module);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  int RunModal(Dialog& dialog, const DialogTemplate& tmpl) override;
  int ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                              uint32_t style) override;
  void PostWorkerMessageBox(const std::string& text, const std::string& caption) override;
  std::unique_ptr<InstanceMarker> CreateInstanceMarker(const std::string& name,
                                                       bool* already_exists,
                                                       std::string* error) override;
  bool BringWindowForward(const std::string& name, const std::string& caption) override;

  // The open dialog windows, innermost last (for tests and screenshots).
  const std::vector<Win32DialogWindow*>& OpenWindows() const { return open_; }

 private:
  static LRESULT CALLBACK PostBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE module_;
  HWND post_box_window_ = nullptr;  // receives the workers' boxes on the window thread
  std::vector<Win32DialogWindow*> open_;
};

}  // namespace orvane::fw::win32
