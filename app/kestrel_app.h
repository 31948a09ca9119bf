// The application object: one copy per user and desktop session, the start-up argument, the
// storage system of the run, then the main window, run modally.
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
  // Where the texts for the person at the command line go; WriteConsoleText by default.
  using ConsoleOutput = std::function<void(const std::string& text, bool error_stream)>;
  void SetConsoleOutput(ConsoleOutput output) { console_ = std::move(output); }

  // Runs the program. Always false: the process ends when it returns.
  bool InitInstance();

  // The process's exit status once InitInstance has returned: 0, or 1 when a second start
  // could not reach the first copy's window or could not tell whether a copy runs (the
  // console has been told why).
  int ExitCode() const { return exit_code_; }

 private:
  std::vector<std::string> args_;
  StorageSetup storage_setup_;
  ConsoleOutput console_;
  int exit_code_ = 0;
};

}  // namespace orvane
