// Which storage system the command line works on: the simulated disks of --simulate DIR,
// or the machine's block devices.
#pragma once

#include <memory>

#include "cli/cli_options.h"
#include "storage/storage_device.h"

namespace orvane::cli {

// Prints why and returns the exit code when no storage system can be opened.
int OpenStorage(const Options& options, std::unique_ptr<StorageSystem>* storage);

}  // namespace orvane::cli
