// A dialog window built with Qt Widgets from its template: every control at its id, place
// and size (dialog units converted to pixels), in template (tab) order, with the frame the
// template asks for. Enter, Escape, the close request and F1 go to the dialog's own
// (empty) actions and never close the window; only EndModal does.
#pragma once

#include <QDialog>
#include <QTimer>
#include <map>

class QButtonGroup;

#include "framework/dialog.h"
#include "framework/platform.h"
#include "framework/qt/qt_template_font.h"

namespace orvane::fw::qt {

class AnimationControl;

class QtDialogWindow : public QDialog, public DialogWindow {
 public:
  QtDialogWindow(Dialog& dialog, const DialogTemplate& tmpl, QWidget* owner);

  // Runs the window modally once OnInitDialog has run; returns the EndModal value.
  int Run(bool focus_first_tab_stop);
  bool Ended() const { return ended_; }
  QWidget* ControlWidget(int id) const;
  const DialogTemplate& Template() const { return tmpl_; }
  const DialogUnits& Units() const { return units_; }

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
  void SetWindowIcon(int image) override;
  void SetTimer(int timer_id, int milliseconds) override;
  void KillTimer(int timer_id) override;
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t style) override;
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
  void DragAcceptFiles(bool accept) override { setAcceptDrops(accept); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  QWidget* MakeControl(const ControlTemplate& c, QButtonGroup** radio_group);
  AnimationControl* Animation(int id) const;
  // Accepts a drag that brings at least one local file.
  void AcceptFileDrag(QDragMoveEvent* event);

  Dialog& dialog_;
  const DialogTemplate& tmpl_;
  DialogUnits units_;
  std::map<int, QWidget*> controls_;
  std::map<int, std::string> button_texts_;  // texts of buttons that show a picture
  std::map<int, QTimer*> timers_;
  bool ended_ = false;
  bool running_ = false;
  int result_ = -1;
};

}  // namespace orvane::fw::qt
