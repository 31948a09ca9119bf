// The drive list: the disks the user may copy from or onto, each named by a volume on it
// (a drive letter, or a kernel name such as "sdb1") and its disk number. Written once over
// the storage interface, so every backend lists through the same rules.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

// Disks 0 to 9 are probed; higher numbers never appear.
inline constexpr int kHighestListedDisk = 9;

// One list item. An empty volume is the no-letter mark: the disk has no volume, and such
// entries sort after every named one.
struct DriveEntry {
  int disk_number = -1;
  std::string volume;
  // What the disk is, as DescribeDisk answered when the list was built: its device path is
  // empty when the disk did not answer.
  DiskDescription disk;

  DriveEntry() = default;
  DriveEntry(int number, std::string volume_name, DiskDescription description = DiskDescription())
      : disk_number(number), volume(std::move(volume_name)), disk(std::move(description)) {}

  bool HasVolume() const { return !volume.empty(); }
  bool operator==(const DriveEntry& o) const {
    return disk_number == o.disk_number && volume == o.volume;
  }
};

// The list items in order: the index of a selection is the index into this table.
extern std::vector<DriveEntry> DriveTable;
// The volume of the running operation's entry; empty when its disk has none (nothing to
// eject).
extern std::string ActiveDriveLetter;

// The disk that holds `volume` by its first extent, or -1 when the volume cannot be reached
// or that extent not read (such a volume is listed under no disk): StorageSystem::DiskOfVolume.
int DiskOfVolume(StorageSystem& storage, const std::string& volume);

// The entries of disks 0 to 9 in list order, each with its disk's description: named
// entries by volume order, then the disks without a volume by disk number. A disk that
// does not answer (StorageSystem::DiskAnswers) is left out, and so is every disk that holds the running
// system (HoldsRunningSystem), including its volumes that come before the excluded one.
std::vector<DriveEntry> BuildDriveTable(StorageSystem& storage);

// The entries BuildDriveTable gives disk `number`, in the same order, found by the same
// rules without looking at the other disks' volumes (a command that names one disk need not
// read the start of every other one). None when the table would show none of it.
std::vector<DriveEntry> DriveEntriesOfDisk(StorageSystem& storage, int number);

// The index in `table` of the entry that shows the same disk as `wanted` (SameDisk), on the
// same volume where that entry is still there, else the disk's first entry; -1 when the
// disk is not in the table. Never an entry of another disk.
int FindSameDrive(const std::vector<DriveEntry>& table, const DriveEntry& wanted);

// FindDiskByPath of a backend that knows its disks by number first (Win32, simulated): the
// disk among 0 to kHighestListedDisk whose device path (DescribeDisk) `same_device` takes
// for `path`. Fails with `path` followed by `none_found` when there is none.
Status FindDescribedDisk(StorageSystem& storage, const std::string& path,
                         bool (*same_device)(const std::string& a, const std::string& b),
                         const std::string& none_found, int* number);

}  // namespace orvane
