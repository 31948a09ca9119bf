// The command line's storage on Windows: the machine's physical disks through the Win32
// backend. The simulated disks are not built for Windows.
#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "cli/storage_choice.h"
#include "cli/system_services.h"
#include "storage/drive_list.h"
#include "storage/win32/win32_storage.h"

namespace orvane::cli {

namespace {

// A disk is named by its device path ("\\.\PhysicalDrive1"), compared without case.
Status FindDiskByPath(StorageSystem& storage, const std::string& path, int* number,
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
  return Status::Error(path + " is none of the disks \\\\.\\PhysicalDrive0 to " +
                       "\\\\.\\PhysicalDrive" + std::to_string(kHighestListedDisk));
}

}  // namespace

int OpenStorage(const Options& options, StorageChoice* choice) {
  if (!options.simulate_dir.empty()) {
    PrintError("simulated disks are not part of the Windows build");
    return ExitUsage;
  }
  choice->storage = CreateWin32Storage();
  StorageSystem* storage = choice->storage.get();
  choice->find_by_path = [storage](const std::string& path, int* number, bool* system_disk) {
    return FindDiskByPath(*storage, path, number, system_disk);
  };
  return ExitSuccess;
}

}  // namespace orvane::cli
