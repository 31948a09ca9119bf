// The subcommands of orvane-cli (list, info, backup, restore, verify), each run by main()
// as the command line names it; each returns the process's exit code. The backup and
// restore subcommands run the window's command steps (commands/).
#pragma once

#include "cli/cli_options.h"
#include "cli/storage_choice.h"

namespace orvane::cli {

int RunList(const StorageChoice& choice, const Options& options);
int RunInfo(const StorageChoice& choice, const Options& options);
int RunBackup(const StorageChoice& choice, const Options& options);
int RunRestore(const StorageChoice& choice, const Options& options);
int RunVerify(const StorageChoice& choice, const Options& options);

}  // namespace orvane::cli
