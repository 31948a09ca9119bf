// A QApplication on the offscreen platform for the Qt tests, and a driver that acts on each
// dialog window as it opens (the dialogs run modally, so tests act from the event loop).
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "framework/qt/qt_dialog_window.h"
#include "framework/qt/qt_platform.h"

namespace orvane::testing {

// Creates the QApplication (offscreen unless a platform was chosen) before any test.
void EnsureQtApplication();

class WindowDriver {
 public:
  using Step = std::function<void(fw::qt::QtDialogWindow&)>;

  explicit WindowDriver(fw::qt::QtPlatform& platform);
  // Runs `step` once a window of template `template_id` is open and visible.
  void On(int template_id, Step step) { steps_[template_id].push_back(std::move(step)); }
  // Template ids of the windows that became visible, in order.
  const std::vector<int>& Shown() const { return shown_; }

 private:
  void Poll();

  fw::qt::QtPlatform& platform_;
  QTimer timer_;
  std::map<int, std::vector<Step>> steps_;
  // Windows already acted on; a closed one turns null, so a new window at the same
  // address is not mistaken for it.
  std::vector<QPointer<fw::qt::QtDialogWindow>> seen_;
  std::vector<int> shown_;
};

}  // namespace orvane::testing
