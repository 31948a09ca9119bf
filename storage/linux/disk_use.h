// What uses a disk, from what the kernel publishes: the mount table, the holders/ folders of
// sysfs and the swap areas. A pure rule over text already read, so that it is tested on
// canned input; LinuxStorage::FindDiskUse reads the files and adds what only an exclusive
// open can tell.
#pragma once

#include <string>
#include <vector>

#include "storage/linux/block_topology.h"
#include "storage/linux/proc_parse.h"
#include "storage/storage_device.h"

namespace orvane {

// The whole disk or one of its partitions, with the devices sysfs lists as built on it.
struct DiskDevice {
  std::string name;  // "sdb", "sdb1"
  DeviceNumber number;
  std::vector<std::string> holders;  // "dm-0"
};

// The use of the disk made of `devices` (the disk first, then its partitions): every mount
// of one of them (in the table's order), every holder (once each), and the devices named by
// `swap_devices` (kernel names of the active swap areas).
DiskUse DiskUseOf(const std::vector<DiskDevice>& devices, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& swap_devices);

// Whether `device` is mounted, held by a device built on it, or a swap area in `use`.
bool DeviceInUse(const DiskUse& use, const DiskDevice& device);

}  // namespace orvane
