#include "app/kestrel_app.h"

#include <memory>

#include "app/command_line.h"
#include "app/kestrel_dlg.h"
#include "app/storage_setup.h"
#include "engine/worker_support.h"
#include "framework/platform.h"

namespace orvane {

CKestrelApp::CKestrelApp(std::vector<std::string> args)
    : args_(std::move(args)), storage_setup_(SetUpStorage) {}

bool CKestrelApp::InitInstance() {
  fw::Platform& platform = fw::CurrentPlatform();
  bool already_exists = false;
  std::unique_ptr<fw::InstanceMarker> marker =
      platform.CreateInstanceMarker(kInstanceMarkerName, &already_exists);
  if (!marker) return false;
  if (already_exists) {
    platform.BringWindowForward(kInstanceMarkerName, kMainWindowCaption);
    return false;
  }

  const ProgramOptions options = SplitProgramOptions(args_);
  if (!options.error.empty()) {
    platform.ShowOwnerlessMessageBox(options.error, "Error", fw::kBoxIconError);
    return false;
  }
  StartArgument = FirstNonFlagArgument(options.arguments);
  if (!storage_setup_(options, [&marker] { marker.reset(); })) return false;

  SetWorkerMessageBox([&platform](const std::string& text, const std::string& caption) {
    platform.PostWorkerMessageBox(text, caption);
  });
  {
    CKestrelDlg dialog;
    dialog.DoModal();
  }
  SetWorkerMessageBox(nullptr);
  return false;
}

}  // namespace orvane
