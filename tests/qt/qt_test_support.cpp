/*
 * Creates the tests' one QApplication and polls every 20 ms for a newly visible last-opened
 * dialog, handing it the next step queued for its template id.
 */
#include "qt/qt_test_support.h"

#include <algorithm>
#include <cstdlib>

namespace orvane::testing {

void EnsureQtApplication() {
  if (QApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "orvane-qt-test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

WindowDriver::WindowDriver(fw::qt::QtPlatform& platform) : platform_(platform) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(20);
}

void WindowDriver::Poll() {
  const auto& open = platform_.OpenWindows();
  seen_.erase(std::remove(seen_.begin(), seen_.end(), nullptr), seen_.end());
  if (open.empty()) return;
  fw::qt::QtDialogWindow* window = open.back();
  if (!window->isVisible() || std::find(seen_.begin(), seen_.end(), window) != seen_.end()) {
    return;
  }
  // Later polls skip a recorded window, so it gets at most one step.
  seen_.emplace_back(window);
  const int id = window->Template().id;
  shown_.push_back(id);
  auto it = steps_.find(id);
  if (it == steps_.end() || it->second.empty()) return;
  // Steps are used up in order: two queued for one id serve its first and second window.
  Step step = std::move(it->second.front());
  it->second.erase(it->second.begin());
  step(*window);
}

}  // namespace orvane::testing
