/*
 * Takes one start of the program from the single-instance check to the closing of the main window.
 * InitInstance goes through marker, options, StartArgument, storage and dialog in that order, and
 * a step that fails ends the start. StartArgument has to be set before the dialog runs, because
 * the dialog's initialisation applies it.
 */
#include "app/kestrel_app.h"

#include <memory>

#include "app/command_line.h"
#include "app/console_text.h"
#include "app/kestrel_dlg.h"
#include "app/storage_setup.h"
#include "engine/worker_support.h"
#include "framework/platform.h"
#include "resources/strings/string_table.h"

namespace orvane {

CKestrelApp::CKestrelApp(std::vector<std::string> args)
    : args_(std::move(args)), storage_setup_(SetUpStorage), console_(WriteConsoleText) {}

bool CKestrelApp::InitInstance() {
  fw::Platform& platform = fw::CurrentPlatform();
  bool already_exists = false;
  std::string marker_error;
  // Held in a local so that the marker lasts until InitInstance returns, unless the storage setup
  // gives it up sooner through the callback it receives.
  std::unique_ptr<fw::InstanceMarker> marker =
      platform.CreateInstanceMarker(kInstanceMarkerName, &already_exists, &marker_error);
  if (!marker) {
    console_(FormatText(LoadText(IDS_INSTANCE_MARKER_FAILED).c_str(), marker_error.c_str()) + "\n",
             true);
    exit_code_ = 1;
    return false;
  }
  if (already_exists) {
    // The first copy's window comes to the front and this start ends; a start that cannot
    // reach it says so rather than ending as if it had.
    if (!platform.BringWindowForward(kInstanceMarkerName, kMainWindowCaption)) {
      console_(LoadText(IDS_FIRST_COPY_UNREACHABLE) + "\n", true);
      exit_code_ = 1;
    }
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
    // The inner block destroys the dialog while the worker message box is still installed; it is
    // removed only afterwards.
    CKestrelDlg dialog;
    dialog.DoModal();
  }
  SetWorkerMessageBox(nullptr);
  return false;
}

}  // namespace orvane
