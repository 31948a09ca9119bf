// orvane-cli: the engine without the window, for scripted imaging and benchmarks.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "cli/storage_choice.h"
#include "cli/system_services.h"
#include "engine/transfer_state.h"

int main(int argc, char** argv) {
  using namespace orvane::cli;
  const std::vector<std::string> args = CommandLineArguments(argc, argv);
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    PrintError(error);
    std::fputs(kUsageText, stderr);
    return ExitUsage;
  }
  if (options.subcommand == Subcommand::Help) {
    std::fputs(kUsageText, stdout);
    return ExitSuccess;
  }

  StorageChoice choice;
  const int code = OpenStorage(options, &choice);
  if (code != ExitSuccess) return code;
  // Without rights every disk would be left out: that must never pass for "no card here".
  const orvane::Status access = choice.storage->CheckDiskAccess();
  if (!access.ok()) {
    PrintError(access.message());
    return ExitNoAccess;
  }
  orvane::SetStorage(choice.storage.get());

  int result = ExitFailed;
  switch (options.subcommand) {
    case Subcommand::List:
      result = RunList(choice, options);
      break;
    case Subcommand::Info:
      result = RunInfo(choice, options);
      break;
    case Subcommand::Backup:
      result = RunBackup(choice, options);
      break;
    case Subcommand::Restore:
      result = RunRestore(choice, options);
      break;
    case Subcommand::Verify:
      result = RunVerify(choice, options);
      break;
    case Subcommand::Help:
      break;
  }
  orvane::ResetTransferState();
  orvane::SetStorage(nullptr);
  return result;
}
