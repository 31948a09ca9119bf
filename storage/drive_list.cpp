#include "storage/drive_list.h"

#include <algorithm>
#include <memory>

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

}  // namespace

std::vector<DriveEntry> BuildDriveTable(StorageSystem& storage) {
  std::vector<std::string> all, excluded;
  CollectDriveLetters(storage, &all, &excluded);

  // Which disk each volume lies on, asked once per volume rather than once per disk.
  std::vector<int> disk_of(all.size());
  for (size_t i = 0; i < all.size(); ++i) disk_of[i] = DiskOfVolume(storage, all[i]);

  std::vector<DriveEntry> named, unnamed;
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    std::unique_ptr<DeviceHandle> disk;
    if (!storage.OpenDisk(n, &disk).ok()) continue;
    DiskGeometry geometry;
    const bool present = disk->GetDriveGeometry(&geometry).ok();
    disk->Close();
    if (!present) continue;

    std::vector<DriveEntry> entries;
    bool holds_excluded = false;
    for (size_t i = 0; i < all.size(); ++i) {
      if (disk_of[i] != n) continue;
      if (Contains(excluded, all[i])) {
        // The whole disk is withheld: a volume listed before the excluded one would let
        // the user overwrite the disk that holds the system or the current directory.
        holds_excluded = true;
        break;
      }
      entries.push_back(DriveEntry{n, all[i]});
    }
    if (holds_excluded) continue;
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
