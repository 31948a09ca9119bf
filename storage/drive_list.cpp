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

namespace {

// The entries of disk `n` when the table shows it: one per volume of `all` that lies on it
// (`disk_of` says where each lies), in that order, or the no-letter mark when none does.
// None for a withheld disk or one that does not answer.
std::vector<DriveEntry> EntriesOfDisk(StorageSystem& storage, int n, const std::set<int>& withheld,
                                      const std::vector<std::string>& all,
                                      const std::vector<int>& disk_of) {
  if (n < 0 || n > kHighestListedDisk || withheld.count(n) || !storage.DiskAnswers(n)) return {};
  DiskDescription description;
  if (!storage.DescribeDisk(n, &description).ok()) description = DiskDescription();
  std::vector<DriveEntry> entries;
  for (size_t i = 0; i < all.size(); ++i) {
    if (disk_of[i] == n) entries.push_back(DriveEntry{n, all[i], description});
  }
  if (entries.empty()) entries.push_back(DriveEntry{n, std::string(), description});
  return entries;
}

// Which disk each volume lies on, asked once per volume rather than once per disk.
std::vector<int> DisksOfVolumes(StorageSystem& storage, const std::vector<std::string>& volumes) {
  std::vector<int> disk_of(volumes.size());
  for (size_t i = 0; i < volumes.size(); ++i) disk_of[i] = DiskOfVolume(storage, volumes[i]);
  return disk_of;
}

}  // namespace

std::vector<DriveEntry> BuildDriveTable(StorageSystem& storage) {
  // Listing the volumes first also takes the numbering of the disks (Linux).
  const std::vector<std::string> all = storage.VolumeNames();

  // A disk that holds the system or the current directory is withheld whole: a volume
  // listed beside the excluded one would let the user overwrite that disk.
  const std::set<int> withheld = SystemDisks(storage);
  const std::vector<int> disk_of = DisksOfVolumes(storage, all);

  std::vector<DriveEntry> named, unnamed;
  for (int n = 0; n <= kHighestListedDisk; ++n) {
    const std::vector<DriveEntry> entries = EntriesOfDisk(storage, n, withheld, all, disk_of);
    if (entries.size() == 1 && !entries.front().HasVolume()) {
      unnamed.push_back(entries.front());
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

std::vector<DriveEntry> DriveEntriesOfDisk(StorageSystem& storage, int number) {
  // As BuildDriveTable: the volumes first (this takes the numbering), then the withheld disks.
  const std::vector<std::string> all = storage.VolumeNamesOfDisk(number);
  const std::set<int> withheld = SystemDisks(storage);
  return EntriesOfDisk(storage, number, withheld, all, DisksOfVolumes(storage, all));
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
