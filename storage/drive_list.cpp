#include "storage/drive_list.h"

#include <algorithm>
#include <memory>
#include <set>

namespace orvane {

std::vector<DriveEntry> DriveTable;
std::string ActiveDriveLetter;

void CollectDriveLetters(StorageSystem& storage, std::vector<std::string>* all,
                         std::vector<std::string>* excluded) {
  *all = storage.VolumeNames();
  *excluded = storage.ExcludedVolumeNames();
}

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The disk that holds `volume`, or -1 when the volume cannot be opened or its extents not
// read (such a volume counts for no disk).
int DiskOfVolume(StorageSystem& storage, const std::string& volume) {
  std::unique_ptr<DeviceHandle> handle;
  if (!storage.OpenVolume(volume, Access::ReadWrite, &handle).ok()) return -1;
  int disk = -1;
  if (!handle->GetVolumeDiskNumber(&disk).ok()) disk = -1;
  handle->Close();
  return disk;
}

// The disks under the excluded volumes, through every extent of each (a mirrored system
// volume lies on two disks). A volume that cannot be traced adds nothing here: a backend
// that cannot number a system disk never offers it either.
std::set<int> ExcludedDisks(StorageSystem& storage, const std::vector<std::string>& all,
                            const std::vector<std::string>& excluded) {
  std::set<int> disks;
  for (const std::string& name : excluded) {
    if (!Contains(all, name)) continue;
    std::unique_ptr<DeviceHandle> handle;
    std::vector<int> numbers;
    if (storage.OpenVolume(name, Access::Read, &handle).ok() &&
        handle->GetVolumeDiskNumbers(&numbers).ok()) {
      disks.insert(numbers.begin(), numbers.end());
    }
  }
  return disks;
}

}  // namespace

std::vector<DriveEntry> BuildDriveTable(StorageSystem& storage) {
  std::vector<std::string> all, excluded;
  CollectDriveLetters(storage, &all, &excluded);

  // A disk that holds the system or the current directory is withheld whole: a volume
  // listed beside the excluded one would let the user overwrite that disk.
  const std::set<int> withheld = ExcludedDisks(storage, all, excluded);

  // Which disk each volume lies on, asked once per volume rather than once per disk.
  std::vector<int> disk_of(all.size());
  for (size_t i = 0; i < all.size(); ++i) disk_of[i] = DiskOfVolume(storage, all[i]);

  std::vector<DriveEntry> named, unnamed;
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    std::unique_ptr<DeviceHandle> disk;
    if (withheld.count(n)) continue;
    if (!storage.OpenDisk(n, &disk).ok()) continue;
    DiskGeometry geometry;
    const bool present = disk->GetDriveGeometry(&geometry).ok();
    disk->Close();
    if (!present) continue;

    std::vector<DriveEntry> entries;
    for (size_t i = 0; i < all.size(); ++i) {
      if (disk_of[i] == n) entries.push_back(DriveEntry{n, all[i]});
    }
    if (entries.empty()) {
      unnamed.push_back(DriveEntry{n, std::string()});
    } else {
      named.insert(named.end(), entries.begin(), entries.end());
    }
  }

  // Named entries in the storage's volume order, whatever disk they lie on.
  std::stable_sort(named.begin(), named.end(), [&all](const DriveEntry& a, const DriveEntry& b) {
    return std::find(all.begin(), all.end(), a.volume) < std::find(all.begin(), all.end(), b.volume);
  });
  named.insert(named.end(), unnamed.begin(), unnamed.end());
  return named;
}

std::string DriveItemText(const DriveEntry& entry) {
  std::string text = entry.HasVolume() ? entry.volume + " Drive   " : std::string("Unknown");
  return text + " (Disk " + std::to_string(entry.disk_number) + ") ";
}

}  // namespace orvane
