// The dialog base of the program's windows: a modal run with a result, an initialisation
// hook that runs before the window is first shown, and default actions (Enter, Escape, the
// close request) that do nothing, so no window of the program closes by accident. F1 does
// nothing in every implementation. Handlers are bound to control notifications by id in
// DeclareMessageMap. While the dialog is open, the Window requests go to its window; before
// and after, they do nothing.
#pragma once

#include <string>
#include <vector>

#include "framework/message_map.h"
#include "framework/platform.h"
#include "framework/window.h"

namespace orvane::fw {

class Dialog : public Window {
 public:
  explicit Dialog(int template_id) : template_id_(template_id) {}
  ~Dialog() override = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; returns the value given to EndDialog (kIdOk, kIdCancel), or
  // -1 when the window cannot be shown.
  int DoModal();
  void EndDialog(int result);
  int TemplateId() const { return template_id_; }
  bool IsOpen() const { return window_ != nullptr; }

  // Window requests, forwarded to the open window.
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

  // Called by the framework implementation only.
  void AttachWindow(DialogWindow* window) { window_ = window; }
  void DetachWindow() { window_ = nullptr; }
  bool RunInitDialog() { return OnInitDialog(); }
  void DispatchCommand(int control_id, Notification code);
  void DispatchTimer(int timer_id) { messages_.DispatchTimer(timer_id); }
  void DispatchDropFiles(const DroppedFiles& files) { messages_.DispatchDropFiles(files); }
  void DispatchDefaultAction() { OnOK(); }      // Enter with no push button focused
  void DispatchCancelAction() { OnCancel(); }   // Escape, the close request
  const MessageMap& Messages() const { return messages_; }

 protected:
  // Base initialisation: binds the controls (DoDataExchange); true lets the platform give
  // the focus to the first tab stop.
  virtual bool OnInitDialog();
  virtual void DoDataExchange() {}
  virtual void OnOK() {}
  virtual void OnCancel() {}
  virtual void DeclareMessageMap(MessageMap& map) { (void)map; }
  // Binds a control object to a template id; false when the template has no such control.
  bool BindControl(int id);

 private:
  const int template_id_;
  DialogWindow* window_ = nullptr;
  MessageMap messages_;
  bool map_declared_ = false;
};

}  // namespace orvane::fw
