// The commands of orvane-cli. Each returns the process's exit code.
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
