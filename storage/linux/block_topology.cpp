/*
 * Reads the block device tree under a sysfs root to tell whole disks from partitions, describe
 * them, and find which disks lie beneath a device or mount. Names taken from the tree or the
 * caller pass a plain-name check before they become part of a sysfs path, and a missing entry
 * gives an empty, zero or false answer instead of an error. The search for underlying disks is two
 * functions calling each other, one by device name and one by device number. They share one result
 * set and one depth count, which together end the recursion.
 */
#include "storage/linux/block_topology.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

namespace orvane {

namespace {

// Device-mapper stacks, RAID members and loop files nest only a few levels deep; the limit
// stops a cycle in a damaged tree.
constexpr int kMaxDepth = 8;

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Basename(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves symbolic links to an absolute path. Empty when the path does not exist or cannot be
// resolved, which callers take as "not found".
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

void SortKernelOrder(std::vector<std::string>* names) {
  std::sort(names->begin(), names->end(), KernelNameLess);
}

// Empty pieces are dropped: "/a::/b" gives "/a" and "/b", and an empty text gives no parts.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

DeviceNumber FromDevT(dev_t dev) { return DeviceNumber{::major(dev), ::minor(dev)}; }

std::string DeviceNumberText(DeviceNumber n) {
  return std::to_string(n.major) + ":" + std::to_string(n.minor);
}

// Keeps a name to one path component: a slash, a space or an empty name is refused, and so are "."
// and "..", which the character test alone would let through.
bool IsPlainDeviceName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
  });
}

// Names come in the order the directory yields them, so callers that need a stable order sort
// them. A directory that cannot be opened looks the same as an empty one.
std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return names;
}

// The text keeps its trailing newline, which sysfs attributes normally have.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whatever is not a partition counts as a whole disk here, so loop and device-mapper devices are
// listed too.
std::vector<std::string> BlockTopology::WholeDisks() const {
  std::vector<std::string> disks;
  for (const std::string& name : ListDirectory(sys_ + "/class/block")) {
    if (IsPlainDeviceName(name) && !IsPartition(name)) disks.push_back(name);
  }
  SortKernelOrder(&disks);
  return disks;
}

WholeDiskFacts BlockTopology::Facts(const std::string& disk) const {
  WholeDiskFacts f;
  f.name = disk;
  f.has_device_link = PathExists(ClassPath(disk) + "/device");
  uint64_t value = 0;
  // A missing attribute counts as not hidden.
  f.hidden = ParseDecimalAttribute(Attribute(disk, "hidden"), &value) && value != 0;
  // Without a readable type, scsi_type keeps the default that WholeDiskFacts gives it.
  if (ParseDecimalAttribute(Attribute(disk, "device/type"), &value)) {
    f.scsi_type = static_cast<int>(value);
  }
  f.loop_bound = PathExists(ClassPath(disk) + "/loop/backing_file");
  return f;
}

std::vector<std::string> BlockTopology::Partitions(const std::string& disk) const {
  std::vector<std::string> parts;
  if (!IsPlainDeviceName(disk)) return parts;
  for (const std::string& entry : ListDirectory(ClassPath(disk) + "/")) {
    if (IsPartitionOf(entry, disk)) parts.push_back(entry);
  }
  SortKernelOrder(&parts);
  return parts;
}

// The partition must sit inside this disk's own directory, so sdb1 is found under sdb but not
// under sda.
bool BlockTopology::IsPartitionOf(const std::string& name, const std::string& disk) const {
  return IsPlainDeviceName(disk) && IsPlainDeviceName(name) &&
         PathExists(ClassPath(disk) + "/" + name + "/partition");
}

bool BlockTopology::Exists(const std::string& name) const {
  return IsPlainDeviceName(name) && PathExists(ClassPath(name) + "/dev");
}

bool BlockTopology::IsPartition(const std::string& name) const {
  return IsPlainDeviceName(name) && PathExists(ClassPath(name) + "/partition");
}

// A whole disk is returned as its own answer; a name that is not in the tree gives an empty
// string.
std::string BlockTopology::WholeDiskOf(const std::string& name) const {
  if (!Exists(name)) return std::string();
  if (!IsPartition(name)) return name;
  // /sys/class/block/sdb1 resolves to .../block/sdb/sdb1: the parent directory is the disk.
  const std::string real = Canonical(ClassPath(name));
  if (real.empty()) return std::string();
  return Basename(real.substr(0, real.find_last_of('/')));
}

bool BlockTopology::ReadDev(const std::string& name, DeviceNumber* number) const {
  return IsPlainDeviceName(name) &&
         ParseDevAttribute(Attribute(name, "dev"), &number->major, &number->minor);
}

// The link for 8:17, for example, resolves to a directory whose last component is the kernel name,
// such as sdb1.
std::string BlockTopology::NameOf(DeviceNumber number) const {
  const std::string real = Canonical(sys_ + "/dev/block/" + DeviceNumberText(number));
  if (real.empty()) return std::string();
  const std::string name = Basename(real);
  return IsPlainDeviceName(name) ? name : std::string();
}

std::string BlockTopology::Attribute(const std::string& name, const std::string& attribute) const {
  if (!IsPlainDeviceName(name)) return std::string();
  return ReadTextFile(ClassPath(name) + "/" + attribute);
}

std::vector<std::string> BlockTopology::Holders(const std::string& name) const {
  std::vector<std::string> holders = ListDirectory(ClassPath(name) + "/holders");
  SortKernelOrder(&holders);
  return holders;
}

// Sysfs counts in units of 512 bytes whatever the disk's logical sector size, so 2048 means 1 MiB.
// An unreadable size also gives 0.
uint64_t BlockTopology::SizeInSectors(const std::string& name) const {
  uint64_t sectors = 0;
  return ParseDecimalAttribute(Attribute(name, "size"), &sectors) ? sectors : 0;
}

DiskKind BlockTopology::Kind(const std::string& disk) const {
  if (!IsPlainDeviceName(disk)) return DiskKind::Unknown;
  // Only the part below the sysfs root is judged: the root's own name says nothing.
  const std::string root = Canonical(sys_);
  const std::string real = Canonical(ClassPath(disk));
  // The trailing slash makes the prefix end at a whole component, so a root /sys does not match
  // /sysother. Without a usable path the kind is judged by name alone.
  if (root.empty() || real.rfind(root + "/", 0) != 0) return ClassifyDiskKind(disk, "");
  return ClassifyDiskKind(disk, real.substr(root.size()));
}

void BlockTopology::CollectDisksUnder(const std::string& name, DevOfPath dev_of_path,
                                      const std::vector<MountEntry>& mounts,
                                      std::set<std::string>* disks, int depth) const {
  if (depth > kMaxDepth || !Exists(name)) return;
  const std::string disk = WholeDiskOf(name);
  // Inserting before descending stops repeats and cycles. It also means that a disk already in the
  // caller's set is not followed further down.
  if (disk.empty() || !disks->insert(disk).second) return;
  for (const std::string& slave : ListDirectory(ClassPath(name) + "/slaves")) {
    CollectDisksUnder(slave, dev_of_path, mounts, disks, depth + 1);
  }
  // A partition's own directory does not show what its disk is built on: for md0p1 the members are
  // listed under md0.
  if (disk != name) {
    for (const std::string& slave : ListDirectory(ClassPath(disk) + "/slaves")) {
      CollectDisksUnder(slave, dev_of_path, mounts, disks, depth + 1);
    }
  }
  // The backing file is read from the whole disk, so a partition such as loop0p1 also leads to the
  // file behind loop0. The newline must go before the path can be looked up.
  std::string backing = Attribute(disk, "loop/backing_file");
  while (!backing.empty() && (backing.back() == '\n')) backing.pop_back();
  if (!backing.empty() && dev_of_path) {
    const dev_t dev = dev_of_path(backing);
    if (dev != 0) CollectDisksUnderDevice(FromDevT(dev), dev_of_path, mounts, disks, depth + 1);
  }
}

void BlockTopology::CollectDisksUnderDevice(DeviceNumber number, DevOfPath dev_of_path,
                                            const std::vector<MountEntry>& mounts,
                                            std::set<std::string>* disks, int depth) const {
  if (depth > kMaxDepth) return;
  // Major 0 marks a filesystem without a block device of its own, such as overlay or btrfs, so its
  // disks must be found through the mount table instead.
  if (number.major != 0) {
    const std::string name = NameOf(number);
    if (!name.empty()) CollectDisksUnder(name, dev_of_path, mounts, disks, depth);
    return;
  }
  for (const MountEntry& m : mounts) {
    if (m.major != number.major || m.minor != number.minor) continue;
    std::vector<std::string> paths;
    if (m.source.rfind("/dev/", 0) == 0) paths.push_back(m.source);
    // An overlay's directories lie on other filesystems; lowerdir may name several, separated by
    // colons.
    for (const char* key : {"lowerdir", "upperdir", "workdir"}) {
      for (const std::string& dir : SplitColons(MountOption(m.super_options, key))) {
        paths.push_back(dir);
      }
    }
    for (const std::string& path : paths) {
      if (!dev_of_path) break;
      const dev_t dev = dev_of_path(path);
      const DeviceNumber under = FromDevT(dev);
      // A path that leads back to the same number would only repeat this search, and 0 stands for
      // a path without a device.
      if (dev != 0 && under != number) {
        CollectDisksUnderDevice(under, dev_of_path, mounts, disks, depth + 1);
      }
    }
  }
}

}  // namespace orvane
