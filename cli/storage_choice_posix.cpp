#include "cli/storage_choice.h"

#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "cli/system_services.h"
#include "storage/drive_list.h"
#include "storage/linux/linux_storage.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane::cli {

namespace {

// Simulated disks are named by their backing files.
Status FindSimulatedDisk(StorageSystem& storage, const std::string& path, int* number,
                         bool* system_disk) {
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    DiskDescription description;
    if (!storage.DescribeDisk(n, &description).ok() ||
        !SameDevice(path, description.device_path)) {
      continue;
    }
    if (HoldsSystemVolume(storage, n)) {
      *system_disk = true;
      return Status::Error(path + " holds the running system and is never copied");
    }
    *number = n;
    return Status::Ok();
  }
  return Status::Error(path + " is none of the simulated disks");
}

}  // namespace

int OpenStorage(const Options& options, StorageChoice* choice) {
  if (!options.simulate_dir.empty()) {
    Status s = OpenSimulatedStorage(options.simulate_dir, &choice->storage);
    if (!s.ok()) {
      PrintError("the simulated disks cannot be opened: " + s.message());
      return ExitUsage;
    }
    StorageSystem* storage = choice->storage.get();
    choice->find_by_path = [storage](const std::string& path, int* number, bool* system_disk) {
      return FindSimulatedDisk(*storage, path, number, system_disk);
    };
    return ExitSuccess;
  }

  linux_storage::LinuxStorageOptions linux_options;
  linux_options.include_loop = options.include_loop;
  auto linux_system = std::make_unique<linux_storage::LinuxStorage>(linux_options);
  linux_storage::LinuxStorage* disks = linux_system.get();
  choice->find_by_path = [disks](const std::string& path, int* number, bool* system_disk) {
    Status s = disks->FindDiskByPath(path, number);
    if (!s.ok()) {
      for (const std::string& name : disks->SystemDisks()) {
        if (SameDevice(path, "/dev/" + name)) *system_disk = true;
      }
    }
    return s;
  };
  choice->storage = std::move(linux_system);
  return ExitSuccess;
}

}  // namespace orvane::cli
