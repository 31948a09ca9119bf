/*
 * Gathers the mounts, holders and swap areas of one disk into a DiskUse, then tells from it
 * whether a single device is busy. Mounts are matched by device number, swap areas by kernel name.
 */
#include "storage/linux/disk_use.h"

#include <algorithm>

namespace orvane {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

DiskUse DiskUseOf(const std::vector<DiskDevice>& devices, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& swap_devices) {
  DiskUse use;
  // The mount table drives the outer loop, which keeps its order; a partition mounted at two
  // places yields two entries.
  for (const MountEntry& m : mounts) {
    for (const DiskDevice& d : devices) {
      if (m.major == d.number.major && m.minor == d.number.minor) {
        MountedVolume mounted;
        mounted.volume = d.name;
        mounted.mount_point = m.mount_point;
        mounted.filesystem = m.fs_type;
        mounted.mount_options = m.mount_options;
        mounted.filesystem_options = m.super_options;
        mounted.root = m.root;
        use.mounted.push_back(std::move(mounted));
      }
    }
  }
  for (const DiskDevice& d : devices) {
    for (const std::string& holder : d.holders) {
      // An md0 built on both sdb1 and sdb2 is listed once.
      if (!Contains(use.holders, holder)) use.holders.push_back(holder);
    }
    if (Contains(swap_devices, d.name)) use.swap_volumes.push_back(d.name);
  }
  return use;
}

bool DeviceInUse(const DiskUse& use, const DiskDevice& device) {
  // Holders are read from the device itself: use.holders is merged over the whole disk and cannot
  // tell which partition each one sits on.
  if (!device.holders.empty() || Contains(use.swap_volumes, device.name)) return true;
  return std::any_of(use.mounted.begin(), use.mounted.end(),
                     [&](const MountedVolume& m) { return m.volume == device.name; });
}

}  // namespace orvane
