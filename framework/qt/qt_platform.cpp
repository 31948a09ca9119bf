// The Qt implementation of the dialog framework: modal runs, ownerless and worker message
// boxes, raising the first copy's window.
#include "framework/qt/qt_platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include "framework/qt/qt_art.h"
#include "framework/qt/qt_dialog_window.h"
#include "framework/qt/qt_message_box.h"

namespace orvane::fw::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

QtPlatform::QtPlatform() { RegisterArt(); }
QtPlatform::~QtPlatform() = default;

int QtPlatform::RunModal(Dialog& dialog, const DialogTemplate& tmpl) {
  // The innermost open dialog owns the new one while it is on the screen.
  QWidget* owner = nullptr;
  if (!open_.empty() && open_.back()->isVisible()) owner = open_.back();
  QtDialogWindow window(dialog, tmpl, owner);
  open_.push_back(&window);
  dialog.AttachWindow(&window);
  const bool focus_first = dialog.RunInitDialog();
  const int result = window.Run(focus_first);
  dialog.DetachWindow();
  open_.pop_back();
  return result;
}

int QtPlatform::ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                                        uint32_t style) {
  auto box = MakeMessageBox(Q(text), Q(caption), style, nullptr);
  return RunMessageBox(*box);
}

void QtPlatform::PostWorkerMessageBox(const std::string& text, const std::string& caption) {
  // Shown by the window thread's event loop, without an owner and without blocking the
  // caller or the window: the worker goes on at once.
  QMetaObject::invokeMethod(
      qApp,
      [text, caption] {
        QMessageBox* box =
            MakeMessageBox(Q(text), Q(caption), kBoxOk | kBoxIconError, nullptr).release();
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
      },
      Qt::QueuedConnection);
}

bool RaiseWindowWithCaption(const QString& caption) {
  QWidget* target = QApplication::activeModalWidget();
  if (!target || !target->isVisible() || target->windowTitle() != caption) {
    target = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->windowTitle() == caption) {
        target = w;
        break;
      }
    }
  }
  if (!target) return false;
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
  return true;
}

}  // namespace orvane::fw::qt
