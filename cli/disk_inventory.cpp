#include "cli/disk_inventory.h"

#include <algorithm>
#include <map>

#include "cli/cli_options.h"
#include "storage/drive_list.h"

namespace orvane::cli {

namespace {

// Describes and measures disk `number` with the volumes the list gave it.
DiskEntry MakeEntry(StorageSystem& storage, int number, std::vector<std::string> volumes) {
  DiskEntry entry;
  entry.number = number;
  entry.volumes = std::move(volumes);
  storage.DescribeDisk(number, &entry.description);
  DriveEntry selected{number, entry.volumes.empty() ? std::string() : entry.volumes.front()};
  entry.measurement = MeasureDrive(storage, &selected);
  if (entry.measurement.outcome == MeasureOutcome::Measured) {
    entry.size = entry.measurement.size;
  } else if (entry.measurement.outcome == MeasureOutcome::LockRefused) {
    // A list still shows the size of a card that is mounted or held: the one reported.
    entry.in_use = true;
    std::unique_ptr<DeviceHandle> disk;
    DiskGeometryEx geometry;
    if (storage.OpenDisk(number, &disk).ok() && disk->GetDriveGeometryEx(&geometry).ok()) {
      entry.size = geometry.disk_size;
    }
  }
  return entry;
}

// The volumes of a disk that the list does not show (a disk named by path beyond the
// listed numbers).
std::vector<std::string> VolumesOf(StorageSystem& storage, int number) {
  std::vector<std::string> all, excluded, volumes;
  CollectDriveLetters(storage, &all, &excluded);
  for (const std::string& name : all) {
    std::unique_ptr<DeviceHandle> volume;
    int disk = -1;
    if (storage.OpenVolume(name, Access::Read, &volume).ok() &&
        volume->GetVolumeDiskNumber(&disk).ok() && disk == number) {
      volumes.push_back(name);
    }
  }
  return volumes;
}

}  // namespace

bool HoldsSystemVolume(StorageSystem& storage, int number) {
  std::vector<std::string> all, excluded;
  CollectDriveLetters(storage, &all, &excluded);
  for (const std::string& name : excluded) {
    std::unique_ptr<DeviceHandle> volume;
    int disk = -1;
    if (storage.OpenVolume(name, Access::Read, &volume).ok() &&
        volume->GetVolumeDiskNumber(&disk).ok() && disk == number) {
      return true;
    }
  }
  return false;
}

std::vector<DiskEntry> TakeInventory(StorageSystem& storage) {
  std::map<int, std::vector<std::string>> disks;
  for (const DriveEntry& entry : BuildDriveTable(storage)) {
    auto& volumes = disks[entry.disk_number];
    if (entry.HasVolume()) volumes.push_back(entry.volume);
  }
  std::vector<DiskEntry> inventory;
  for (auto& [number, volumes] : disks) {
    inventory.push_back(MakeEntry(storage, number, std::move(volumes)));
  }
  return inventory;
}

Resolution ResolveDisk(const StorageChoice& choice, const std::string& operand,
                       DiskEntry* entry, std::string* why) {
  StorageSystem& storage = *choice.storage;
  uint64_t wanted = 0;
  int number = -1;
  if (ParseByteCount(operand, &wanted)) {
    for (const DriveEntry& listed : BuildDriveTable(storage)) {
      if (static_cast<uint64_t>(listed.disk_number) == wanted) number = listed.disk_number;
    }
    if (number < 0) {
      if (wanted <= static_cast<uint64_t>(kHighestListedDisk) &&
          HoldsSystemVolume(storage, static_cast<int>(wanted))) {
        *why = "disk " + operand + " holds the running system and is never copied";
        return Resolution::SystemDisk;
      }
      *why = "there is no disk " + operand + " that may be copied (see orvane-cli list)";
      return Resolution::NoSuchDisk;
    }
  } else {
    bool system_disk = false;
    Status s = choice.find_by_path(operand, &number, &system_disk);
    if (!s.ok()) {
      *why = s.message();
      return system_disk ? Resolution::SystemDisk : Resolution::NoSuchDisk;
    }
  }
  std::vector<std::string> volumes;
  bool listed = false;
  for (const DriveEntry& e : BuildDriveTable(storage)) {
    if (e.disk_number != number) continue;
    listed = true;
    if (e.HasVolume()) volumes.push_back(e.volume);
  }
  if (!listed) volumes = VolumesOf(storage, number);
  *entry = MakeEntry(storage, number, std::move(volumes));
  return Resolution::Found;
}

}  // namespace orvane::cli
