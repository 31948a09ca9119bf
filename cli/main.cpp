// orvane-cli: the engine without the window, for scripted imaging and benchmarks.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/card_job_arguments.h"
#include "cli/cli_help.h"
#include "cli/cli_options.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "cli/system_services.h"
#include "commands/stop_reasons.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/machine_storage.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane::cli {
namespace {

// The simulated disks of --simulate DIR, or the machine's own (loop devices too with
// --include-loop). Prints why and returns the exit code when none can be opened.
int OpenStorage(const Options& options, std::unique_ptr<StorageSystem>* storage) {
  if (!options.simulate_dir.empty()) {
    const Status s = OpenSimulatedStorage(options.simulate_dir, storage);
    if (!s.ok()) {
      PrintError(orvane::FormatText(orvane::LoadText(orvane::IDS_CLI_SIMULATED_NOT_OPENED).c_str(),
                                    s.message().c_str()));
      return ExitUsage;
    }
    return ExitSuccess;
  }
  MachineStorageOptions machine;
  machine.include_loop = options.include_loop;
  const Status s = OpenMachineStorage(machine, storage);
  if (!s.ok()) {
    PrintError(s.message());
    return ExitFailed;
  }
  return ExitSuccess;
}

}  // namespace
}  // namespace orvane::cli

int main(int argc, char** argv) {
  using namespace orvane::cli;
  std::vector<std::string> args = CommandLineArguments(argc, argv);
  // A card's job ends with the command that started it, from its very start: a command
  // killed while its jobs check their cards ends those checks too.
  if (TakeCardJobWord(&args)) InterruptWhenInputEnds();
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    PrintError(error);
    std::fputs(TryHelpLine(options.help_topic).c_str(), stderr);
    return ExitUsage;
  }
  // Help and the version touch no disk and need no rights.
  if (options.subcommand == Subcommand::Help) {
    std::fputs(HelpText(options.help_topic).c_str(), stdout);
    return ExitSuccess;
  }
  if (options.subcommand == Subcommand::Version) {
    std::fputs(VersionLine().c_str(), stdout);
    return ExitSuccess;
  }
  // A reason line names the options of this command line, not the window's argument.
  orvane::SetModeSpelling("--all", "--size");

  std::unique_ptr<orvane::StorageSystem> storage;
  const int code = OpenStorage(options, &storage);
  if (code != ExitSuccess) return code;
  // list and info show what the system publishes and open nothing for writing, so they need
  // no rights. The transfers do: refused here rather than as a disk that cannot be opened.
  const bool needs_disk_rights =
      options.subcommand != Subcommand::List && options.subcommand != Subcommand::Info;
  const orvane::Status access = storage->CheckDiskAccess();
  if (needs_disk_rights && !access.ok()) {
    PrintError(access.message());
    return ExitNoAccess;
  }
  orvane::SetStorage(storage.get());

  int result = ExitFailed;
  if (!options.cards.empty()) {
    result = RunSeveralCards(*storage, options);
    orvane::SetStorage(nullptr);
    return result;
  }
  switch (options.subcommand) {
    case Subcommand::List:
      result = RunList(*storage, options);
      break;
    case Subcommand::Info:
      result = RunInfo(*storage, options);
      break;
    case Subcommand::Backup:
      result = RunBackup(*storage, options);
      break;
    case Subcommand::Restore:
      result = RunRestore(*storage, options);
      break;
    case Subcommand::Verify:
      result = RunVerify(*storage, options);
      break;
    case Subcommand::Help:
    case Subcommand::Version:
      break;
  }
  orvane::ResetTransferState();
  orvane::SetStorage(nullptr);
  return result;
}
