// orvane-cli: the engine without the window, for scripted imaging and benchmarks.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/storage_choice.h"
#include "engine/transfer_state.h"

int main(int argc, char** argv) {
  using namespace orvane::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    PrintError(error);
    std::fputs(kUsageText, stderr);
    return ExitUsage;
  }
  if (options.command == Command::Help) {
    std::fputs(kUsageText, stdout);
    return ExitSuccess;
  }

  std::unique_ptr<orvane::StorageSystem> storage;
  const int code = OpenStorage(options, &storage);
  if (code != ExitSuccess) return code;
  orvane::SetStorage(storage.get());

  int result = ExitFailed;
  switch (options.command) {
    case Command::List:
      result = RunList(*storage, options);
      break;
    case Command::Info:
      result = RunInfo(*storage, options);
      break;
    case Command::Backup:
      result = RunBackup(*storage, options);
      break;
    case Command::Restore:
      result = RunRestore(*storage, options);
      break;
    case Command::Verify:
      result = RunVerify(*storage, options);
      break;
    case Command::Help:
      break;
  }
  orvane::ResetTransferState();
  orvane::SetStorage(nullptr);
  return result;
}
