/*
 * Merges the disk numbers the backend gives for the running system with those found by opening
 * each excluded volume, and answers membership questions from the merged set.
 */
#include "storage/system_disks.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane {

std::set<int> SystemDisks(StorageSystem& storage) {
  const std::vector<int> traced = storage.RunningSystemDisks();
  std::set<int> disks(traced.begin(), traced.end());
  for (const std::string& name : storage.ExcludedVolumeNames()) {
    std::unique_ptr<DeviceHandle> volume;
    std::vector<int> numbers;
    if (storage.OpenVolume(name, Access::Read, &volume).ok() &&
        volume->GetVolumeDiskNumbers(&numbers).ok()) {
      disks.insert(numbers.begin(), numbers.end());
    }
    // Runs also when the extent query failed; after a failed open there may be no handle.
    if (volume) volume->Close();
  }
  return disks;
}

bool HoldsRunningSystem(StorageSystem& storage, int disk_number) {
  return SystemDisks(storage).count(disk_number) != 0;
}

}  // namespace orvane
