// The commands of orvane-cli. Each returns the process's exit code.
#pragma once

#include "cli/cli_options.h"
#include "storage/storage_device.h"

namespace orvane::cli {

int RunList(StorageSystem& storage, const Options& options);
int RunInfo(StorageSystem& storage, const Options& options);
int RunBackup(StorageSystem& storage, const Options& options);
int RunRestore(StorageSystem& storage, const Options& options);
int RunVerify(StorageSystem& storage, const Options& options);

}  // namespace orvane::cli
