// Pure rules over what sysfs says about block devices: its text attributes, the order of
// kernel names, and which whole disks the program offers. The walker that reads sysfs
// (block_topology.h) stays thin and calls these.
#pragma once

#include <cstdint>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

// A "dev" attribute ("8:17\n") as major and minor; false when malformed.
bool ParseDevAttribute(const std::string& text, uint32_t* major, uint32_t* minor);
// A decimal attribute such as "size" or "removable" ("1\n"); false when malformed.
bool ParseDecimalAttribute(const std::string& text, uint64_t* value);

// Kernel-name order: digit runs compare by value (loop2 before loop10, sdb1 before sdb10)
// and, within one driver's names, shorter letter runs first (sdz before sdaa), as the
// kernel hands them out. Returns true when `a` comes before `b`.
bool KernelNameLess(const std::string& a, const std::string& b);

// What sysfs tells about a whole disk, as far as choosing the disks to offer goes.
struct WholeDiskFacts {
  std::string name;             // "sdb", "mmcblk0", "loop3"
  bool has_device_link = false; // /sys/block/NAME/device exists: backed by hardware
  bool hidden = false;          // /sys/block/NAME/hidden is 1 (NVMe multipath paths)
  int scsi_type = -1;           // /sys/block/NAME/device/type, -1 when absent
  bool loop_bound = false;      // /sys/block/NAME/loop/backing_file exists
};

// Whether the disk may get a disk number: hardware disks, except optical drives, hidden
// paths and the eMMC boot areas; loop devices only when asked for and bound to a file.
// RAM-backed and composite devices (zram, ram, dm, md) are never offered.
bool IsOfferedDisk(const WholeDiskFacts& facts, bool include_loop);

// A removable medium: the sysfs flag, or an SD card in a built-in reader (whose flag is 0
// but whose device type says "SD").
bool IsRemovableDisk(const std::string& removable_attribute, const std::string& mmc_type);

// How a whole disk is attached, from its kernel name and the path of its sysfs directory
// with the links resolved (".../usb1/1-2/.../block/sdb"): loop devices by name; an SD or MMC
// slot by the name mmcblkN or an "mmc..." directory above it; USB by a "usb..." directory
// above it; every other disk is the computer's own (ATA, SCSI, NVMe, virtio).
DiskKind ClassifyDiskKind(const std::string& name, const std::string& resolved_path);

// The model a list shows: "vendor model" from the SCSI attributes, else an MMC card's name,
// else a loop device's backing file. Blanks around and inside are collapsed, and bytes that
// are not printable ASCII become '?', so that no attribute can disturb a line or a box.
std::string DiskModelText(const std::string& vendor, const std::string& model,
                          const std::string& mmc_name, const std::string& backing_file);

}  // namespace orvane
