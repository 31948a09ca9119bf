#include "cli/disk_inventory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/cli_options.h"
#include "cli/system_services.h"

namespace orvane::cli {

namespace {

constexpr int kLastDiskNumber = 9;

bool IsAccessDenial(const Status& s) { return s.code() == EACCES || s.code() == EPERM; }

}  // namespace

Status MeasureDisk(StorageSystem& storage, int number, uint64_t* size) {
  std::unique_ptr<DeviceHandle> disk;
  Status s = storage.OpenDisk(number, &disk);
  if (!s.ok()) return s;
  DiskGeometryEx geometry;
  s = disk->GetDriveGeometryEx(&geometry);
  if (!s.ok()) return s;
  *size = geometry.disk_size;
  return Status::Ok();
}

std::string SizeText(uint64_t bytes) {
  const double k = static_cast<double>(bytes >> 10);
  char text[64];
  if (k / (1024.0 * 1024.0) >= 1024.0) {
    std::snprintf(text, sizeof text, "%.2fTB", k / (1024.0 * 1024.0 * 1024.0));
  } else if (k / 1024.0 >= 1024.0) {
    std::snprintf(text, sizeof text, "%.2fGB", k / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.2fMB", k / 1024.0);
  }
  return text;
}

Inventory TakeInventory(StorageSystem& storage) {
  Inventory inventory;
  const std::vector<std::string> excluded = storage.ExcludedVolumeNames();
  std::vector<std::pair<std::string, int>> volume_disks;
  for (const std::string& name : storage.VolumeNames()) {
    std::unique_ptr<DeviceHandle> volume;
    int disk = -1;
    if (storage.OpenVolume(name, Access::ReadWrite, &volume).ok() &&
        volume->GetVolumeDiskNumber(&disk).ok()) {
      volume_disks.emplace_back(name, disk);
    }
  }
  for (int n = 0; n <= kLastDiskNumber; ++n) {
    std::unique_ptr<DeviceHandle> disk;
    Status s = storage.OpenDisk(n, &disk);
    if (!s.ok()) {
      if (IsAccessDenial(s)) inventory.access_denied = s;
      continue;
    }
    DiskGeometry geometry;
    if (!disk->GetDriveGeometry(&geometry).ok()) continue;
    disk.reset();
    DiskEntry entry;
    entry.number = n;
    bool system = false;
    for (const auto& [name, number] : volume_disks) {
      if (number != n) continue;
      if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) system = true;
      entry.volumes.push_back(name);
    }
    if (system) {
      inventory.system_disks.push_back(n);
      continue;
    }
    storage.DescribeDisk(n, &entry.description);
    entry.size_status = MeasureDisk(storage, n, &entry.size);
    inventory.disks.push_back(std::move(entry));
  }
  return inventory;
}

Resolution ResolveDisk(StorageSystem& storage, const Inventory& inventory,
                       const std::string& operand, DiskEntry* entry) {
  uint64_t number = 0;
  if (ParseByteCount(operand, &number)) {
    for (const DiskEntry& disk : inventory.disks) {
      if (static_cast<uint64_t>(disk.number) == number) {
        *entry = disk;
        return Resolution::Found;
      }
    }
    for (int system : inventory.system_disks) {
      if (static_cast<uint64_t>(system) == number) return Resolution::SystemDisk;
    }
    return Resolution::NoSuchDisk;
  }
  for (const DiskEntry& disk : inventory.disks) {
    if (SameDevice(operand, disk.description.device_path)) {
      *entry = disk;
      return Resolution::Found;
    }
  }
  for (int system : inventory.system_disks) {
    DiskDescription description;
    if (storage.DescribeDisk(system, &description).ok() &&
        SameDevice(operand, description.device_path)) {
      return Resolution::SystemDisk;
    }
  }
  return Resolution::NoSuchDisk;
}

}  // namespace orvane::cli
