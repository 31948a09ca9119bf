// The application object: one copy per user session, the start-up argument, the storage
// system of the run, then the main window, run modally.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program_options.h"

namespace orvane {

// The single-instance marker, and the caption by which a second copy finds the first.
inline constexpr char kInstanceMarkerName[] = "KESTREL_EXECUTE_MUTEX_";
inline constexpr char kMainWindowCaption[] = "Orvane Backup & Recovery";

class CKestrelApp {
 public:
  // Installs the storage system for the run; false ends the program. `release_marker`
  // gives up the single-instance marker early (before handing over to another process).
  using StorageSetup =
      std::function<bool(const ProgramOptions& options, const std::function<void()>& release_marker)>;

  // `args`: the command line after the program name. The default storage setup is
  // SetUpStorage.
  explicit CKestrelApp(std::vector<std::string> args);
  void SetStorageSetup(StorageSetup setup) { storage_setup_ = std::move(setup); }

  // Runs the program. Always false: the process ends when it returns.
  bool InitInstance();

 private:
  std::vector<std::string> args_;
  StorageSetup storage_setup_;
};

}  // namespace orvane
