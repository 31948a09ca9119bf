// A dialog window built by the system from the template resource of the same id (the
// resource script is written from the template data). Enter with no push button focused
// (IDOK), Escape and the close request (IDCANCEL, WM_CLOSE) go to the dialog's own empty
// actions; F1 (WM_HELP) does nothing; only EndModal ends the window.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/platform.h"

namespace orvane::fw::win32 {

class Win32DialogWindow : public DialogWindow {
 public:
  Win32DialogWindow(Dialog& dialog, const DialogTemplate& tmpl, HINSTANCE module);
  ~Win32DialogWindow() override;
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  // Runs the window modally, owned by `owner`; returns the EndModal value, or -1 when the
  // system could not make it.
  int Run(HWND owner);
  HWND Handle() const { return hwnd_; }
  const DialogTemplate& Template() const { return tmpl_; }

  // DialogWindow.
  void EndModal(int result) override;
  bool HasControl(int id) const override;
  void SetItemText(int id, const std::string& text) override;
  std::string ItemText(int id) const override;
  void SetItemInt(int id, int value) override;
  void EnableItem(int id, bool enable) override;
  bool IsItemEnabled(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void ComboResetContent(int id) override;
  int ComboAddString(int id, const std::string& text) override;
  void ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) const override;
  void ProgressSetRange(int id, int low, int high) override;
  void ProgressSetPos(int id, int pos) override;
  void SetButtonImage(int id, int image) override;
  bool AnimationOpen(int id, int clip) override;
  void AnimationPlay(int id, int from, int to, int repeat) override;
  void AnimationStop(int id) override;
  void AddToolTip(int id, const std::string& text) override;
  void SetWindowIcon(int image) override;
  void SetTimer(int timer_id, int milliseconds) override;
  void KillTimer(int timer_id) override;
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t style) override;
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
  void DragAcceptFiles(bool accept) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  BOOL OnInitDialog();
  void OnCommand(int id, int code);
  void OnDropFiles(HDROP drop);
  void PaintMinimised();
  void CentreOnOwner();
  void ShowStaticPictures();
  HWND Item(int id) const;
  struct Animation {
    int clip = 0;
    int frames = 0;
    int frame_ms = 70;
    int from = 0, to = 0;
    int repeat = 0;
    DWORD started = 0;
    bool playing = false;
    int stopped_at = 0;
  };
  // The frame an animation shows now: the control does not tell, so it is counted from the
  // time of the last play request at the clip's frame rate.
  static int AnimationFrameNow(const Animation& a);

  Dialog& dialog_;
  const DialogTemplate& tmpl_;
  HINSTANCE module_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  struct Picture {
    HGDIOBJ handle;
    bool icon;
  };
  std::map<int, Picture> images_;  // by control: the bitmap or icon it shows
  std::vector<HBITMAP> static_pictures_;
  std::map<int, Animation> animations_;
  bool ended_ = false;
  int result_ = -1;
};

}  // namespace orvane::fw::win32
