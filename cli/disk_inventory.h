// The disks the command line may name: those the drive list offers (the system's disks
// left out), with their volumes and what the system says about them, and the resolution
// of a DISK operand (a number or a device path) to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane::cli {

struct DiskEntry {
  int number = -1;
  std::vector<std::string> volumes;  // in the drive list's order
  DiskDescription description;
  uint64_t size = 0;   // the measured drive size; 0 when it could not be measured
  Status size_status;  // why the size is unknown
};

struct Inventory {
  std::vector<DiskEntry> disks;  // offered disks, in disk-number order
  std::vector<int> system_disks; // disks left out because they hold the running system
  // Set when a disk could not be opened for want of rights: the list is then incomplete.
  Status access_denied;
};

Inventory TakeInventory(StorageSystem& storage);

// Measures the size of disk `number` as the window does when it is selected.
Status MeasureDisk(StorageSystem& storage, int number, uint64_t* size);

enum class Resolution { Found, NoSuchDisk, SystemDisk };
// Finds the disk that `operand` names: a disk number the inventory offers, or a path whose
// device is one of the storage system's disks (through symbolic links, by device number).
Resolution ResolveDisk(StorageSystem& storage, const Inventory& inventory,
                       const std::string& operand, DiskEntry* entry);

// The capacity text of a byte count, as the window's drive size field shows it.
std::string SizeText(uint64_t bytes);

}  // namespace orvane::cli
