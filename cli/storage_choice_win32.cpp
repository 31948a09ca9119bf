// The command line's storage on Windows: the simulated disks of --simulate DIR, or the
// machine's physical disks through the Win32 backend.
#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "cli/storage_choice.h"
#include "storage/drive_list.h"
#include "storage/simulated/simulated_storage.h"
#include "storage/win32/win32_storage.h"

namespace orvane::cli {

int OpenStorage(const Options& options, StorageChoice* choice) {
  std::string none_found;
  if (!options.simulate_dir.empty()) {
    Status s = OpenSimulatedStorage(options.simulate_dir, &choice->storage);
    if (!s.ok()) {
      PrintError("the simulated disks cannot be opened: " + s.message());
      return ExitUsage;
    }
    none_found = " is none of the simulated disks";
  } else {
    choice->storage = CreateWin32Storage();
    none_found = " is none of the disks \\\\.\\PhysicalDrive0 to \\\\.\\PhysicalDrive" +
                 std::to_string(kHighestListedDisk);
  }
  StorageSystem* storage = choice->storage.get();
  choice->find_by_path = [storage, none_found](const std::string& path, int* number) {
    return FindDiskByDevicePath(*storage, path, number, none_found);
  };
  return ExitSuccess;
}

}  // namespace orvane::cli
