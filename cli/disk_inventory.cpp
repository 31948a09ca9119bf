#include "cli/disk_inventory.h"

#include <algorithm>
#include <map>

#include "cli/cli_options.h"
#include "cli/cli_support.h"
#include "commands/card_volume_texts.h"
#include "commands/recovery_steps.h"
#include "storage/drive_list.h"
#include "storage/system_disks.h"

namespace orvane::cli {

namespace {

// Describes and measures disk `number` with the volumes the list gave it. The disk's lock
// is tried before any of it is read: a disk another program holds is not read at all (its
// file systems stay unknown), so that what holds it never makes this wait.
DiskEntry MakeEntry(StorageSystem& storage, int number, std::vector<std::string> volumes) {
  DiskEntry entry;
  entry.number = number;
  entry.volumes = std::move(volumes);
  storage.DescribeDisk(number, &entry.description);
  entry.file_systems.assign(entry.volumes.size(), VolumeDescription());
  entry.with_rights = storage.CheckDiskAccess().ok();
  bool held = false;
  if (!entry.with_rights) {
    // Everything else comes from what the system publishes: no disk is opened or locked.
    storage.FindDiskUse(number, &entry.use);
    entry.size = entry.description.size;
  } else {
    DriveEntry selected{number, entry.volumes.empty() ? std::string() : entry.volumes.front()};
    entry.measurement = MeasureDrive(storage, &selected);
    storage.FindDiskUse(number, &entry.use);
    held = HeldByOthers(entry.use);
    entry.in_use_reasons = CardInUseReasons(number);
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
    if (!entry.in_use_reasons.empty()) entry.in_use = true;
  }
  if (held) return entry;
  entry.file_systems = DescribeVolumes(storage, entry.volumes);
  return entry;
}

// The volumes of a disk that the list does not show (a disk named by path beyond the
// listed numbers), by the list's own rule.
std::vector<std::string> VolumesOf(StorageSystem& storage, int number) {
  std::vector<std::string> volumes;
  for (const std::string& name : storage.VolumeNames()) {
    if (DiskOfVolume(storage, name) == number) volumes.push_back(name);
  }
  return volumes;
}

}  // namespace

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

bool ParseDiskNumber(const std::string& operand, uint64_t* number) {
  if (operand.empty()) return false;
  for (const char c : operand) {
    if (c < '0' || c > '9') return false;
  }
  return ParseByteCount(operand, number);  // digits alone: a plain decimal count
}

bool NamedDiskNumber(StorageSystem& storage, const std::string& operand, int* number,
                     std::string* why) {
  uint64_t wanted = 0;
  *number = -1;
  if (ParseDiskNumber(operand, &wanted)) {
    if (wanted <= static_cast<uint64_t>(kHighestListedDisk)) *number = static_cast<int>(wanted);
    return true;
  }
  const Status s = storage.FindDiskByPath(operand, number);
  if (s.ok()) return true;
  *why = s.message();
  return false;
}

Resolution ResolveDisk(StorageSystem& storage, const std::string& operand, DiskEntry* entry,
                       std::string* why) {
  uint64_t wanted = 0;
  int number = -1;
  const bool by_number = ParseDiskNumber(operand, &wanted);
  if (!NamedDiskNumber(storage, operand, &number, why)) return Resolution::NoSuchDisk;
  // The list takes the disks' numbering (Linux) before the number is judged against it,
  // and it withholds every disk that holds the running system: a listed disk is none.
  std::vector<std::string> volumes;
  bool listed = false;
  for (const DriveEntry& e : DriveEntriesOfDisk(storage, number)) {
    listed = true;
    if (e.HasVolume()) volumes.push_back(e.volume);
  }
  if (!listed && number >= 0 && HoldsRunningSystem(storage, number)) {
    *why = (by_number ? "disk " + operand : operand) +
           " holds the running system and is never copied";
    return Resolution::SystemDisk;
  }
  if (!listed && by_number) {
    *why = "there is no disk " + operand + " that may be copied (see orvane-cli list)";
    return Resolution::NoSuchDisk;
  }
  if (!listed) volumes = VolumesOf(storage, number);
  *entry = MakeEntry(storage, number, std::move(volumes));
  return Resolution::Found;
}

int FindNamedDisk(StorageSystem& storage, const std::string& operand, DiskEntry* entry) {
  std::string why;
  switch (ResolveDisk(storage, operand, entry, &why)) {
    case Resolution::Found:
      return ExitSuccess;
    case Resolution::SystemDisk:
      PrintError(why);
      return ExitRefused;
    case Resolution::NoSuchDisk:
      break;
  }
  PrintError(why);
  return ExitUsage;
}

}  // namespace orvane::cli
