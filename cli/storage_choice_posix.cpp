/*
 * Fills both halves of a StorageChoice together: the storage system, simulated or Linux, and a
 * path lookup bound to that same object.
 */
#include "cli/storage_choice.h"

#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "storage/linux/linux_storage.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane::cli {

int OpenStorage(const Options& options, StorageChoice* choice) {
  if (!options.simulate_dir.empty()) {
    Status s = OpenSimulatedStorage(options.simulate_dir, &choice->storage);
    if (!s.ok()) {
      PrintError("the simulated disks cannot be opened: " + s.message());
      return ExitUsage;
    }
    // The lookup only borrows what choice->storage owns, so it must not be called once that
    // storage is reset or replaced.
    StorageSystem* storage = choice->storage.get();
    choice->find_by_path = [storage](const std::string& path, int* number) {
      return FindDiskByDevicePath(*storage, path, number, " is none of the simulated disks");
    };
    return ExitSuccess;
  }

  linux_storage::LinuxStorageOptions linux_options;
  linux_options.include_loop = options.include_loop;
  auto linux_system = std::make_unique<linux_storage::LinuxStorage>(linux_options);
  // Taken before the move below leaves linux_system null; the object itself stays in place, so the
  // pointer remains good.
  linux_storage::LinuxStorage* disks = linux_system.get();
  choice->find_by_path = [disks](const std::string& path, int* number) {
    return disks->FindDiskByPath(path, number);
  };
  choice->storage = std::move(linux_system);
  return ExitSuccess;
}

}  // namespace orvane::cli
