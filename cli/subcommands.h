// The subcommands of orvane-cli (list, info, backup, restore, verify), each run by main()
// as the command line names it; each returns the process's exit code. The backup and
// restore subcommands run the window's command steps (commands/).
#pragma once

#include "cli/cli_options.h"
#include "storage/storage_device.h"

namespace orvane::cli {

int RunList(StorageSystem& storage, const Options& options);
int RunInfo(StorageSystem& storage, const Options& options);
int RunBackup(StorageSystem& storage, const Options& options);
int RunRestore(StorageSystem& storage, const Options& options);
int RunVerify(StorageSystem& storage, const Options& options);
// A backup or restore that names several cards (Options::cards): a job per card, each in
// a child process of its own, followed together.
int RunSeveralCards(StorageSystem& storage, const Options& options);

}  // namespace orvane::cli
