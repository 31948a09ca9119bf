/*
 * Opens the simulated disks when a directory for them is given; without one nothing can be opened,
 * so it prints why and returns ExitFailed, not the ExitUsage of a failed open.
 */
#include "cli/storage_choice.h"

#include "cli/cli_support.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane::cli {

int OpenStorage(const Options& options, std::unique_ptr<StorageSystem>* storage) {
  if (!options.simulate_dir.empty()) {
    Status s = OpenSimulatedStorage(options.simulate_dir, storage);
    if (!s.ok()) {
      PrintError("the simulated disks cannot be opened: " + s.message());
      return ExitUsage;
    }
    return ExitSuccess;
  }
  PrintError("this build has no block-device backend; use --simulate DIR");
  return ExitFailed;
}

}  // namespace orvane::cli
