// The Qt 6 Widgets implementation of the dialog framework. Needs a QApplication.
#pragma once

#include <QString>
#include <vector>

#include "framework/platform.h"

namespace orvane::fw::qt {

class QtDialogWindow;

class QtPlatform : public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  int RunModal(Dialog& dialog, const DialogTemplate& tmpl) override;
  int ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                              uint32_t style) override;
  void PostWorkerMessageBox(const std::string& text, const std::string& caption) override;
  std::unique_ptr<InstanceMarker> CreateInstanceMarker(const std::string& name,
                                                       bool* already_exists,
                                                       std::string* error) override;
  bool BringWindowForward(const std::string& name, const std::string& caption) override;

  // The open dialog windows, innermost last (for tests and screenshots).
  const std::vector<QtDialogWindow*>& OpenWindows() const { return open_; }

 private:
  std::vector<QtDialogWindow*> open_;
};

// Restores and raises this process's visible top-level window titled `caption`; false
// when there is none.
bool RaiseWindowWithCaption(const QString& caption);

}  // namespace orvane::fw::qt
