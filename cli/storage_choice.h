// Which storage system the command line works on: the simulated disks of --simulate DIR,
// or the machine's block devices (loop devices too with --include-loop).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "storage/storage_device.h"

namespace orvane::cli {

struct StorageChoice {
  std::unique_ptr<StorageSystem> storage;
  // The disk number of a whole-disk device path. Whether that disk may be copied is
  // HoldsRunningSystem's to answer, as for a disk named by number.
  std::function<Status(const std::string& path, int* number)> find_by_path;
};

// Prints why and returns the exit code when no storage system can be opened.
int OpenStorage(const Options& options, StorageChoice* choice);

}  // namespace orvane::cli
