// Reads the block-device tree that sysfs publishes: the whole disks, their partitions, and
// what lies under a device (the partition's disk, the disks under a device-mapper or RAID
// device, the file under a loop device). Reading only; every rule about the text read
// lives in sysfs_parse.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "storage/linux/proc_parse.h"
#include "storage/linux/sysfs_parse.h"

namespace orvane {

struct DeviceNumber {
  uint32_t major = 0;
  uint32_t minor = 0;
  bool operator==(const DeviceNumber& o) const { return major == o.major && minor == o.minor; }
  bool operator!=(const DeviceNumber& o) const { return !(*this == o); }
};

DeviceNumber FromDevT(dev_t dev);
std::string DeviceNumberText(DeviceNumber number);  // "8:17"

// A kernel block-device name that can safely be joined to a directory: letters, digits,
// '-', '_' and '.', but not "." or "..".
bool IsPlainDeviceName(const std::string& name);

class BlockTopology {
 public:
  explicit BlockTopology(std::string sys_root = "/sys") : sys_(std::move(sys_root)) {}

  // Every whole disk sysfs lists (partitions left out), in kernel-name order.
  std::vector<std::string> WholeDisks() const;
  WholeDiskFacts Facts(const std::string& disk) const;
  // The partitions of a whole disk, in kernel-name order.
  std::vector<std::string> Partitions(const std::string& disk) const;
  // Whether `name` is one of Partitions(disk), without listing the others.
  bool IsPartitionOf(const std::string& name, const std::string& disk) const;

  bool Exists(const std::string& name) const;
  bool IsPartition(const std::string& name) const;
  // The whole disk of a partition; a whole disk is its own. Empty when unknown.
  std::string WholeDiskOf(const std::string& name) const;
  bool ReadDev(const std::string& name, DeviceNumber* number) const;
  // The kernel name of a device number; empty when sysfs does not know it.
  std::string NameOf(DeviceNumber number) const;
  // /sys/class/block/NAME/ATTRIBUTE as text; empty when absent.
  std::string Attribute(const std::string& name, const std::string& attribute) const;
  uint64_t SizeInSectors(const std::string& name) const;  // 512-byte units; 0 when unknown
  // The devices built on `name` (its holders/ folder: "dm-0", "md0"), in kernel-name order.
  std::vector<std::string> Holders(const std::string& name) const;
  // How the whole disk is attached (ClassifyDiskKind over its resolved sysfs directory).
  DiskKind Kind(const std::string& disk) const;

  // The whole disks that hold `name`: its own disk, and, through device-mapper and RAID
  // members and loop backing files, every disk under it. `dev_of_path` turns a loop's
  // backing file into the device that holds it (a stat in production).
  using DevOfPath = dev_t (*)(const std::string& path);
  void CollectDisksUnder(const std::string& name, DevOfPath dev_of_path,
                         const std::vector<MountEntry>& mounts, std::set<std::string>* disks,
                         int depth = 0) const;
  // The same for a device number as stat() gives it (st_dev of a file). A device number
  // without a block device (overlay, btrfs subvolume, tmpfs: major 0) is followed through
  // the mount table: its source device, and the directories an overlay is made of.
  void CollectDisksUnderDevice(DeviceNumber number, DevOfPath dev_of_path,
                               const std::vector<MountEntry>& mounts,
                               std::set<std::string>* disks, int depth = 0) const;

 private:
  std::string ClassPath(const std::string& name) const { return sys_ + "/class/block/" + name; }
  std::string sys_;
};

// The file's text, or empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
// The names in a folder (without "." and ".."), in no particular order; none when it
// cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);

}  // namespace orvane
