// The disks the command line may name: those the drive list offers (the system's disks
// left out), with their volumes, size and what the system says about them, and the
// resolution of a DISK operand (a number or a device path) to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/drive_information.h"
#include "storage/storage_device.h"

namespace orvane::cli {

struct DiskEntry {
  int number = -1;
  std::vector<std::string> volumes;  // in the drive list's order
  DiskDescription description;
  DriveMeasurement measurement;      // as the window measures a selected drive
  uint64_t size = 0;                 // the measured size, or the reported one while in use
  bool in_use = false;               // the disk's lock was refused
  DiskUse use;                       // its mounted volumes and holders, as the system tells
};

// The offered disks in disk-number order.
std::vector<DiskEntry> TakeInventory(StorageSystem& storage);

enum class Resolution { Found, NoSuchDisk, SystemDisk };
// Finds the disk that `operand` names: a disk number the list offers, or a device path.
// A disk that holds the running system (HoldsRunningSystem) is SystemDisk however it is
// named. *why says what was wrong when the disk is not found.
Resolution ResolveDisk(StorageSystem& storage, const std::string& operand, DiskEntry* entry,
                       std::string* why);

}  // namespace orvane::cli
