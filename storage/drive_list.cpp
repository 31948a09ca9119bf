#include "storage/drive_list.h"

#include <algorithm>
#include <memory>
#include <set>

#include "storage/system_disks.h"

namespace orvane {

std::vector<DriveEntry> DriveTable;
std::string ActiveDriveLetter;

int DiskOfVolume(StorageSystem& storage, const std::string& volume) {
  return storage.DiskOfVolume(volume);
}

std::vector<DriveEntry> BuildDriveTable(StorageSystem& storage) {
  // Listing the volumes first also takes the numbering of the disks (Linux).
  const std::vector<std::string> all = storage.VolumeNames();

  // A disk that holds the system or the current directory is withheld whole: a volume
  // listed beside the excluded one would let the user overwrite that disk.
  const std::set<int> withheld = SystemDisks(storage);

  // Which disk each volume lies on, asked once per volume rather than once per disk.
  std::vector<int> disk_of(all.size());
  for (size_t i = 0; i < all.size(); ++i) disk_of[i] = DiskOfVolume(storage, all[i]);

  std::vector<DriveEntry> named, unnamed;
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    if (withheld.count(n)) continue;
    if (!storage.DiskAnswers(n)) continue;

    DiskDescription description;
    if (!storage.DescribeDisk(n, &description).ok()) description = DiskDescription();
    std::vector<DriveEntry> entries;
    for (size_t i = 0; i < all.size(); ++i) {
      if (disk_of[i] == n) entries.push_back(DriveEntry{n, all[i], description});
    }
    if (entries.empty()) {
      unnamed.push_back(DriveEntry{n, std::string(), description});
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

int FindSameDrive(const std::vector<DriveEntry>& table, const DriveEntry& wanted) {
  int same_disk = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!SameDisk(table[i].disk, wanted.disk)) continue;
    if (table[i].volume == wanted.volume) return static_cast<int>(i);
    if (same_disk < 0) same_disk = static_cast<int>(i);
  }
  return same_disk;
}

Status FindDescribedDisk(StorageSystem& storage, const std::string& path,
                         bool (*same_device)(const std::string& a, const std::string& b),
                         const std::string& none_found, int* number) {
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    DiskDescription description;
    if (storage.DescribeDisk(n, &description).ok() && same_device(path, description.device_path)) {
      *number = n;
      return Status::Ok();
    }
  }
  return Status::Error(path + none_found);
}

}  // namespace orvane
