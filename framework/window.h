// The requests the program sends to one open dialog window, each addressed by control id.
// Written once against this interface, the window logic runs on every framework
// implementation (Qt, headless for tests, Win32). All calls are made on the window thread.
// A request for an id the window does not have does nothing and returns the neutral value.
//
// Names avoid the Win32 macros (MessageBox, SetDlgItemText, ...) so that a Win32
// implementation can include <windows.h> next to this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::fw {

// Dialog and message box results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Message box styles (bits; the Win32 values). The icon is one value of the icon field
// (kBoxIconMask): the warning icon shares a bit with the error icon, so a style's icon is
// compared whole, never tested bit by bit. A question whose Yes cannot be undone (a card
// overwritten) has the warning icon and No as its default button (kBoxDefaultButton2: the
// second button of Yes/No), so that Enter alone never says Yes to it.
enum : uint32_t {
  kBoxOk = 0x0,
  kBoxYesNo = 0x4,
  kBoxIconError = 0x10,
  kBoxIconWarning = 0x30,
  kBoxIconInformation = 0x40,
  kBoxIconMask = 0xF0,
  kBoxDefaultButton2 = 0x100,
};

// Frame arguments of an animation play request.
inline constexpr int kLastFrame = -1;     // `to`: up to the clip's last frame
inline constexpr int kCurrentFrame = -1;  // `from`: carry on where the clip stopped
inline constexpr int kRepeatForever = -1;

// What the chosen file is for: the chooser's title and accept button say it.
enum class FileDialogPurpose { Open, Save };

// A file chooser.
struct FileDialogRequest {
  FileDialogPurpose purpose = FileDialogPurpose::Open;
  // The chooser starts in this path's folder (see FolderOfPath); in the user's home folder
  // when the path names no folder that exists.
  std::string start_path;
  std::string initial_name;  // e.g. "*.bin"
  // Choices in order: a label and its patterns ("bin( *.bin )", "*.bin").
  std::vector<std::pair<std::string, std::string>> filters;
  // A name that does not exist yet is accepted after the user confirms creating it.
  bool prompt_to_create = true;
};

class Window {
 public:
  virtual ~Window() = default;

  // Texts of edit boxes, static texts, buttons.
  virtual void SetItemText(int id, const std::string& text) = 0;
  virtual std::string ItemText(int id) const = 0;
  // The signed decimal form of `value`, without leading zeros.
  virtual void SetItemInt(int id, int value) = 0;
  virtual void EnableItem(int id, bool enable) = 0;
  virtual bool IsItemEnabled(int id) const = 0;

  // Check boxes and radio buttons.
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Drop-down lists. ComboGetCurSel gives -1 when nothing is selected.
  virtual void ComboResetContent(int id) = 0;
  virtual int ComboAddString(int id, const std::string& text) = 0;
  virtual void ComboSetCurSel(int id, int index) = 0;
  virtual int ComboGetCurSel(int id) const = 0;

  // Progress bars.
  virtual void ProgressSetRange(int id, int low, int high) = 0;
  virtual void ProgressSetPos(int id, int pos) = 0;

  // The picture (bitmap or icon, by resource id) a button shows; 0 shows none.
  virtual void SetButtonImage(int id, int image) = 0;

  // The animation control: open a clip (0 closes it and leaves the control empty), play
  // frames from..to (kCurrentFrame, kLastFrame) `repeat` times (kRepeatForever), stop.
  virtual bool AnimationOpen(int id, int clip) = 0;
  virtual void AnimationPlay(int id, int from, int to, int repeat) = 0;
  virtual void AnimationStop(int id) = 0;

  // A help text shown while the pointer rests on the control.
  virtual void AddToolTip(int id, const std::string& text) = 0;

  // Window-level requests.
  virtual void SetWindowIcon(int image) = 0;
  // Timer ticks arrive about every `milliseconds` until KillTimer; the same id restarts it.
  virtual void SetTimer(int timer_id, int milliseconds) = 0;
  virtual void KillTimer(int timer_id) = 0;
  // Modal to this window; timer ticks keep being handled while it is open. Returns kIdOk,
  // kIdYes or kIdNo.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             uint32_t style) = 0;
  // A modal file chooser (FileDialogRequest). True and the chosen file's full path when the
  // user picked a file.
  virtual bool ChooseFile(const FileDialogRequest& request, std::string* path) = 0;
  virtual void DragAcceptFiles(bool accept) = 0;
};

}  // namespace orvane::fw
