// The headless framework for tests: builds each dialog from its template as plain records,
// remembers everything the program shows, answers message boxes and file dialogs from a
// script, and lets a test click, select, drop, press keys and fire timers. Single-threaded
// apart from PostWorkerMessageBox.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/platform.h"

namespace orvane::fw {

struct AnimationState {
  int clip = 0;  // 0: no clip open
  bool playing = false;
  int from = 0, to = 0, repeat = 0;
};

struct ControlState {
  const ControlTemplate* tmpl = nullptr;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;
  int selection = -1;
  int range_low = 0, range_high = 100, position = 0;
  int image = 0;
  std::string tooltip;
  AnimationState animation;
};

class HeadlessPlatform;

class HeadlessWindow : public DialogWindow {
 public:
  HeadlessWindow(HeadlessPlatform& platform, Dialog& dialog, const DialogTemplate& tmpl);

  // What the window shows.
  const DialogTemplate& Template() const { return tmpl_; }
  const ControlState* Control(int id) const;
  int ButtonImage(int id) const;
  std::string ToolTip(int id) const;
  std::vector<std::string> ComboItems(int id) const;
  int ProgressPosition(int id) const;
  std::pair<int, int> ProgressRange(int id) const;
  AnimationState Animation(int id) const;
  // Every animation request in order: "open 166", "play 0 -1 -1", "stop", "open 0".
  const std::vector<std::string>& AnimationLog() const { return animation_log_; }
  int Icon() const { return icon_; }
  bool AcceptsDrops() const { return accepts_drops_; }
  bool TimerRunning(int timer_id) const { return timers_.count(timer_id) != 0; }
  bool Visible() const { return visible_; }
  bool Ended() const { return ended_; }
  // How often another copy brought this window forward.
  int RaiseCount() const { return raised_; }

  // What a user does. A click on a disabled control does nothing; a click on an auto check
  // box toggles it and one on an auto radio button checks it before the handler runs.
  void Click(int id);
  void SelectComboItem(int id, int index);
  void TypeText(int id, const std::string& text);
  // Enter: presses the focused push button, else the dialog's default action.
  void PressEnter(int focused_id = 0);
  void PressEscape();
  void RequestClose();
  void PressF1() {}
  // Delivers a tick of a running timer; false when that timer is not running.
  bool FireTimer(int timer_id);
  // False when the window does not accept drops.
  bool DropFiles(const std::vector<std::string>& paths);

  // DialogWindow.
  void EndModal(int result) override;
  bool HasControl(int id) const override { return controls_.count(id) != 0; }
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
  void SetWindowIcon(int image) override { icon_ = image; }
  void SetTimer(int timer_id, int milliseconds) override { timers_[timer_id] = milliseconds; }
  void KillTimer(int timer_id) override { timers_.erase(timer_id); }
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t style) override;
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
  void DragAcceptFiles(bool accept) override { accepts_drops_ = accept; }

 private:
  friend class HeadlessPlatform;
  ControlState* Find(int id);

  HeadlessPlatform& platform_;
  Dialog& dialog_;
  const DialogTemplate& tmpl_;
  std::map<int, ControlState> controls_;
  std::vector<std::string> animation_log_;
  std::map<int, int> timers_;
  int icon_ = 0;
  bool accepts_drops_ = false;
  bool visible_ = false;
  bool ended_ = false;
  int result_ = -1;
  int raised_ = 0;
};

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  uint32_t style;
  int owner_template;  // 0: no owner window
  int answer;

  // The box's icon (kBoxIconError, kBoxIconWarning, kBoxIconInformation; 0 for none).
  uint32_t icon() const { return style & kBoxIconMask; }
  // A question whose default button (what Enter presses) is No.
  bool no_is_default() const { return (style & kBoxYesNo) && (style & kBoxDefaultButton2); }
};

class HeadlessPlatform : public Platform {
 public:
  using Script = std::function<void(HeadlessWindow&)>;
  using BoxAnswer = std::function<int(const MessageBoxRecord&)>;

  // The next opening of dialog `template_id` runs `script` once its window is shown. A
  // dialog left open by its script (or opened without one) ends with -1 and is recorded in
  // left_open.
  void OnDialog(int template_id, Script script);
  // Answers of the coming message boxes, in order; without one a Yes/No box is answered
  // No and any other box OK.
  void QueueBoxAnswer(int answer) {
    box_answers_.push_back([answer](const MessageBoxRecord&) { return answer; });
  }
  // The next message box runs `action` while it is open and answers what it returns. Timer
  // ticks go on under a real box: the action may fire the window's timers.
  void QueueBoxAction(BoxAnswer action) { box_answers_.push_back(std::move(action)); }
  // The next file dialog returns this path, or is cancelled for std::nullopt.
  void QueueFileChoice(std::optional<std::string> path) { file_choices_.push_back(path); }

  // Records.
  std::vector<int> opened;     // template ids in the order their windows were made
  std::vector<int> shown;      // those that became visible
  std::vector<int> left_open;  // dialogs that no script ended
  std::vector<MessageBoxRecord> boxes;  // in the order they were shown
  std::vector<FileDialogRequest> file_dialogs;
  std::vector<std::pair<std::string, std::string>> forward_requests;  // (marker, caption)
  std::vector<std::pair<std::string, std::string>> WorkerBoxes() const;

  // The open window of a running dialog, innermost last.
  const std::vector<HeadlessWindow*>& OpenWindows() const { return open_; }

  // Platform.
  int RunModal(Dialog& dialog, const DialogTemplate& tmpl) override;
  int ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                              uint32_t style) override;
  void PostWorkerMessageBox(const std::string& text, const std::string& caption) override;
  std::unique_ptr<InstanceMarker> CreateInstanceMarker(const std::string& name,
                                                       bool* already_exists,
                                                       std::string* error) override;
  // True when a shown window of this process has the caption.
  bool BringWindowForward(const std::string& name, const std::string& caption) override;

  // The next marker cannot be made, for `why`.
  void FailNextMarker(std::string why) { marker_failure_ = std::move(why); }

  // Markers held in this process stand for the user's session.
  bool MarkerHeld(const std::string& name) const { return markers_.count(name) != 0; }

 private:
  friend class HeadlessWindow;
  friend class HeadlessMarker;
  int AnswerBox(MessageBoxRecord record);
  bool NextFileChoice(std::string* path);

  std::map<int, std::deque<Script>> scripts_;
  std::deque<BoxAnswer> box_answers_;
  std::deque<std::optional<std::string>> file_choices_;
  std::vector<HeadlessWindow*> open_;
  std::set<std::string> markers_;
  std::string marker_failure_;
  mutable std::mutex worker_mutex_;
  std::vector<std::pair<std::string, std::string>> worker_boxes_;
};

}  // namespace orvane::fw
