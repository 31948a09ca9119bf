/*
 * Finds a Linux machine's disks and volumes through sysfs and the mount table, describes them, and
 * opens their /dev nodes or plain image files. A scan fills disks_ under mutex_, and a disk's
 * number is its index there until the next scan. Volumes are not stored: ListVolumes derives them
 * on demand from that numbering, and FindVolume looks names up through it. Before a device handle
 * is made, the kernel's device number for the name is compared with the opened node, and
 * SystemDisks is consulted before a device is opened for writing. Methods release mutex_ before
 * calling others that take it, because it is not recursive.
 */
#include "storage/linux/linux_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage/linux/disk_use.h"
#include "storage/linux/filesystem_probe.h"
#include "storage/linux/linux_block_device.h"
#include "storage/linux/proc_parse.h"
#include "storage/linux/volume_mount.h"
#include "storage/linux/volume_users.h"
#include "storage/machine_storage.h"
#include "storage/posix/posix_file.h"

namespace orvane {

namespace {

// The device a path lives on; for a device node, the device it names. 0 when unknown.
dev_t DevOfPath(const std::string& path) {
  // stat follows links, so a by-id link gives the disk it leads to. For a node such as /dev/sda1,
  // st_dev would name the file system that holds /dev, while st_rdev names the partition itself.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
}

// Works on the text alone: "disk.img" gives ".", "/disk.img" gives "/", and "/data/disk.img" gives
// "/data". The case of a slash at position 0 is separate because the cut would otherwise leave an
// empty path.
std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// stat() of the path, or of its directory when the file does not exist yet (an image
// about to be written).
bool StatPathOrParent(const std::string& path, struct stat* st) {
  if (::stat(path.c_str(), st) == 0) return true;
  // Only a missing file falls back to its directory; a refused or broken path stays a failure.
  // When the second stat fails too, errno is that call's, and LocatePath reports it.
  return errno == ENOENT && ::stat(ParentDirectory(path).c_str(), st) == 0;
}

bool EnvironmentAsksForLoop() {
  const char* value = std::getenv("ORVANE_INCLUDE_LOOP");
  return value && std::strcmp(value, "1") == 0;
}

// Whether another holder keeps `path` from being opened exclusively (the open is let go of
// at once). A node that cannot be opened for another reason tells nothing.
bool ExclusiveOpenRefused(const std::string& path) {
  int fd;
  do {
    // O_EXCL without O_CREAT asks the kernel for an exclusive claim on a block device, which it
    // refuses with EBUSY while the device is mounted or claimed.
    fd = ::open(path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  // errno still belongs to the open here, since close runs only on the branch that succeeded.
  // EACCES, for example, gives false.
  return errno == EBUSY;
}

Status NoDiskAccess() { return Status::Error("root rights are needed to open disks"); }

}  // namespace

// topology_ must be built from options_, not from the parameter, whose strings have been moved
// away by then. This relies on options_ being declared before topology_ in the class, as members
// are initialised in declaration order.
LinuxStorage::LinuxStorage(LinuxStorageOptions options)
    : options_(std::move(options)), topology_(options_.sys_root) {
  // The environment can only switch loop devices on; any other value leaves the caller's choice as
  // it was.
  if (EnvironmentAsksForLoop()) options_.include_loop = true;
}

Status OpenMachineStorage(const MachineStorageOptions& options,
                          std::unique_ptr<StorageSystem>* storage) {
  // Only the loop choice is carried over; the folders keep their defaults, the machine's own /sys,
  // /dev and /proc.
  LinuxStorageOptions linux_options;
  linux_options.include_loop = options.include_loop;
  *storage = std::make_unique<LinuxStorage>(linux_options);
  return Status::Ok();
}

// The effective user decides, so a process started through sudo passes, while one that merely
// holds some capabilities does not.
Status LinuxStorage::CheckDiskAccess() { return ::geteuid() == 0 ? Status::Ok() : NoDiskAccess(); }

// The list is built without the lock and moved in under it, so another thread sees either the old
// numbering or the new one, never a mixture. A disk that is not offered, or whose device number
// cannot be read, takes no number: with sda, sdb and sdc present and sdb left out, sdc becomes
// disk 1.
void LinuxStorage::Rescan() {
  std::vector<DiskRecord> disks;
  for (const std::string& name : topology_.WholeDisks()) {
    DiskRecord record{name, {}};
    if (IsOfferedDisk(topology_.Facts(name), options_.include_loop) &&
        topology_.ReadDev(name, &record.number)) {
      disks.push_back(record);
    }
  }
  std::lock_guard<std::mutex> guard(mutex_);
  disks_ = std::move(disks);
  scanned_ = true;
}

void LinuxStorage::EnsureScanned() {
  {
    // The inner block ends the lock before Rescan, which takes the same mutex and would otherwise
    // deadlock.
    std::lock_guard<std::mutex> guard(mutex_);
    if (scanned_) return;
  }
  Rescan();
}

std::string LinuxStorage::DiskName(int number) {
  EnsureScanned();
  std::lock_guard<std::mutex> guard(mutex_);
  // A number outside the list gives an empty name, which DescribeDisk and FindDiskUse turn into an
  // error.
  if (number < 0 || static_cast<size_t>(number) >= disks_.size()) return std::string();
  return disks_[static_cast<size_t>(number)].name;
}

// Gives -1 for a disk outside the numbering, such as a loop device while those are not included.
// Callers must test for it, because SystemDisks can name disks that have no number.
int LinuxStorage::NumberOf(const std::string& disk) {
  EnsureScanned();
  std::lock_guard<std::mutex> guard(mutex_);
  for (size_t i = 0; i < disks_.size(); ++i) {
    if (disks_[i].name == disk) return static_cast<int>(i);
  }
  return -1;
}

std::vector<MountEntry> LinuxStorage::Mounts() const {
  return ParseMountInfo(ReadTextFile(options_.proc_self + "/mountinfo"));
}

std::set<std::string> LinuxStorage::SystemDisks() {
  const std::vector<MountEntry> mounts = Mounts();
  // Each path stands for something the running system needs, and stat follows /proc/self/exe to
  // the program file. Paths that do not exist are skipped below. In a container "/" may be an
  // overlay with no disk of its own, while the bind-mounted /etc files still lead to the host's
  // disk.
  std::vector<std::string> paths = {"/", "/boot", "/boot/efi", "/usr", options_.proc_self + "/exe",
                                    // In a container these are the host's files.
                                    "/etc/hosts", "/etc/hostname", "/etc/resolv.conf"};
  paths.push_back(CurrentDirectory());
  // A swap entry may be a partition or a file; DevOfPath handles both, taking the node's own
  // number for the first and the number of the file system holding it for the second.
  for (const std::string& swap : ParseSwaps(ReadTextFile(options_.swaps_path))) {
    paths.push_back(swap);
  }
  std::set<std::string> disks;
  for (const std::string& path : paths) {
    const dev_t dev = DevOfPath(path);
    // One path can lead to several disks, as with RAID, and several paths to the same one; the set
    // keeps each disk once.
    if (dev != 0) topology_.CollectDisksUnderDevice(FromDevT(dev), DevOfPath, mounts, &disks);
  }
  return disks;
}

bool LinuxStorage::IsRemovable(const std::string& disk) const {
  return IsRemovableDisk(topology_.Attribute(disk, "removable"),
                         topology_.Attribute(disk, "device/type"));
}

bool LinuxStorage::IsReadOnly(const std::string& name) const {
  uint64_t read_only = 0;
  // An attribute that is absent or not a number counts as writable, so the open itself then has
  // the last word.
  return ParseDecimalAttribute(topology_.Attribute(name, "ro"), &read_only) && read_only != 0;
}

std::string LinuxStorage::StablePathOf(DeviceNumber number) const {
  const std::string folder = options_.dev_root + "/disk/by-id";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::string();
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    // The name is copied at once, because the next readdir may overwrite the entry.
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorting makes the choice repeatable when several links lead to one
  // disk: "ata-..." wins over "wwn-..." each time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Followed: the links are the names; the node they lead to is the device.
    struct stat st;
    const std::string path = folder + "/" + name;
    // Links to partitions lie in the same folder but carry other device numbers, for example 8:1
    // beside the disk's 8:0, so they do not match.
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && FromDevT(st.st_rdev) == number) {
      return path;
    }
  }
  return std::string();
}

bool LinuxStorage::HasWholeDiskFilesystem(const std::string& disk,
                                          const std::vector<MountEntry>& mounts) {
  DeviceNumber number;
  if (!topology_.ReadDev(disk, &number)) return false;
  // The mount table is asked first because it needs no rights and no open. Only an unmounted disk
  // is probed, and if it cannot be opened it counts as having no file system.
  for (const MountEntry& m : mounts) {
    if (m.major == number.major && m.minor == number.minor) return true;
  }
  if (topology_.SizeInSectors(disk) == 0) return false;
  const std::string path = options_.dev_root + "/" + disk;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  FilesystemFacts facts;
  // The check uses the open descriptor, not the path, so the node compared is the very one that is
  // read. The && order keeps the probe from reading any other device.
  const bool probed = ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) &&
                      FromDevT(st.st_rdev) == number && ProbeFilesystem(fd, &facts);
  ::close(fd);
  return probed && facts.found;
}

// Catches a stale or foreign node: if sysfs says sdb is 8:16 but the node carries 8:32, opening it
// would reach another disk.
bool LinuxStorage::NodeIsDevice(const std::string& name, DeviceNumber number) const {
  struct stat st;
  const std::string path = options_.dev_root + "/" + name;
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && FromDevT(st.st_rdev) == number;
}

// Gives -1 both for a name that is not a listed volume and for one whose node does not belong to
// it.
int LinuxStorage::DiskOfVolume(const std::string& name) {
  VolumeRecord record;
  DeviceNumber number;
  if (!FindVolume(name, &record) || !topology_.ReadDev(name, &number) ||
      !NodeIsDevice(name, number)) {
    return -1;
  }
  return record.disk_number;
}

bool LinuxStorage::DiskAnswers(int number) {
  EnsureScanned();
  DiskRecord record;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (number < 0 || static_cast<size_t>(number) >= disks_.size()) return false;
    // The record is copied so that the slower sysfs and stat calls run without the lock.
    record = disks_[static_cast<size_t>(number)];
  }
  // As OpenDisk would answer. A write-protected card answers too: it is opened for reading,
  // so that it can be backed up; a recovery refuses it by its description.
  DeviceNumber now;
  // A number that differs from the scanned one means the name now belongs to another device. A
  // size of zero is a reader without a card. The same identity test guards OpenDisk.
  return topology_.ReadDev(record.name, &now) && now == record.number &&
         topology_.SizeInSectors(record.name) > 0 && NodeIsDevice(record.name, now);
}

// Only a volume that does not exist is an error. One that cannot be opened or recognised returns
// Ok with the description reset, so callers must look at probed before using the other fields.
Status LinuxStorage::DescribeVolume(const std::string& name, VolumeDescription* description) {
  *description = VolumeDescription();
  VolumeRecord record;
  DeviceNumber number;
  if (!FindVolume(name, &record) || !topology_.ReadDev(name, &number)) {
    return Status::Error("there is no volume " + name);
  }
  const std::string path = options_.dev_root + "/" + name;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::Ok();  // no rights to read it: its file system stays unknown
  struct stat st;
  FilesystemFacts facts;
  if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && FromDevT(st.st_rdev) == number &&
      ProbeFilesystem(fd, &facts)) {
    description->probed = true;
    description->filesystem = facts.type;
    description->label = facts.label;
    description->uuid = facts.uuid;
  }
  ::close(fd);
  return Status::Ok();
}

// Returns a copy, so callers can loop over it while calling methods that take the lock themselves.
std::vector<LinuxStorage::DiskRecord> LinuxStorage::NumberedDisks() {
  EnsureScanned();
  std::lock_guard<std::mutex> guard(mutex_);
  return disks_;
}

std::vector<LinuxStorage::VolumeRecord> LinuxStorage::ListVolumes(
    const std::set<std::string>* only_disks) {
  const std::vector<DiskRecord> disks = NumberedDisks();
  const std::vector<MountEntry> mounts = Mounts();
  std::vector<VolumeRecord> volumes;
  for (size_t i = 0; i < disks.size(); ++i) {
    const std::string& disk = disks[i].name;
    // Unwanted disks are skipped inside the loop, not filtered out beforehand, because i is the
    // disk number stored in the record. With only sdc wanted out of sda, sdb and sdc, its volumes
    // still carry number 2. The skip also comes before HasWholeDiskFilesystem, which may open the
    // disk.
    if (only_disks && !only_disks->count(disk)) continue;
    const std::vector<std::string> parts = topology_.Partitions(disk);
    for (const std::string& part : parts) volumes.push_back({part, disk, static_cast<int>(i)});
    // A disk with partitions is never listed as a volume itself, whatever its first sectors hold.
    if (parts.empty() && HasWholeDiskFilesystem(disk, mounts)) {
      volumes.push_back({disk, disk, static_cast<int>(i)});
    }
  }
  std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeRecord& a, const VolumeRecord& b) {
    return KernelNameLess(a.name, b.name);
  });
  return volumes;
}

// The volume ListVolumes lists under `name`, by its own rule, asked of the one disk the name
// can belong to (the disk itself, or the disk it is a partition of): the other disks' starts
// are never read.
bool LinuxStorage::FindVolume(const std::string& name, VolumeRecord* volume) {
  // The name is checked before it is joined into sysfs and /dev paths.
  if (!IsPlainDeviceName(name)) return false;
  for (const DiskRecord& record : NumberedDisks()) {
    if (record.name != name && !topology_.IsPartitionOf(name, record.name)) continue;
    const std::set<std::string> disk = {record.name};
    for (const VolumeRecord& v : ListVolumes(&disk)) {
      if (v.name == name) {
        *volume = v;
        return true;
      }
    }
    // No other disk can own the name, so the search ends here. This happens for "sdb" when it has
    // partitions: the disk matches, but only sdb1 and its siblings are listed.
    return false;
  }
  return false;
}

std::vector<std::string> LinuxStorage::VolumeNames() {
  // Starts a new numbering, so disk numbers obtained earlier may now mean other disks.
  Rescan();
  std::vector<std::string> names;
  for (const VolumeRecord& v : ListVolumes()) names.push_back(v.name);
  return names;
}

std::vector<std::string> LinuxStorage::VolumeNamesOfDisk(int number) {
  Rescan();
  const std::set<std::string> disk = {DiskName(number)};
  std::vector<std::string> names;
  for (const VolumeRecord& v : ListVolumes(&disk)) names.push_back(v.name);
  return names;
}

std::vector<std::string> LinuxStorage::ExcludedVolumeNames() {
  // Only the system's own disks are looked at: the other disks' starts tell nothing here.
  const std::set<std::string> system = SystemDisks();
  std::vector<std::string> names;
  // Uses the numbering as it stands, without a rescan; a system disk that has no number
  // contributes no volumes.
  for (const VolumeRecord& v : ListVolumes(&system)) names.push_back(v.name);
  return names;
}

std::vector<int> LinuxStorage::RunningSystemDisks() {
  std::vector<int> numbers;
  for (const std::string& disk : SystemDisks()) {
    const int n = NumberOf(disk);
    if (n >= 0) numbers.push_back(n);
  }
  return numbers;
}

DriveType LinuxStorage::GetDriveType(const std::string& name) {
  VolumeRecord volume;
  if (!FindVolume(name, &volume)) return DriveType::NoRootDir;
  // Removability is asked of the whole disk, since sysfs keeps that attribute there and not with
  // the partition.
  return IsRemovable(volume.disk) ? DriveType::Removable : DriveType::Fixed;
}

// Checks neither rights nor system disks: OpenDisk and OpenVolume must do so before calling it. It
// guarantees only that the handle belongs to the device the kernel knows by this name.
Status LinuxStorage::OpenBlockDevice(const std::string& name, const std::string& whole_disk,
                                     bool is_volume, int disk_number, Access access,
                                     std::unique_ptr<DeviceHandle>* out) {
  DeviceNumber expected;
  if (!topology_.ReadDev(name, &expected)) return Status::Error("no block device " + name);
  const std::string path = options_.dev_root + "/" + name;
  // A write-protected device is opened for reading: what the commands do with it (lock,
  // unmount, read, measure) needs no more, and a card's reader refuses a read/write open of
  // a card whose lock switch is on. A write through the handle fails.
  const bool writable = access == Access::ReadWrite && !IsReadOnly(name);
  int fd;
  do {
    fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromOsError("open " + path, errno);
  struct stat st;
  // Between reading sysfs and opening, the node could have come to stand for another device, so
  // the open descriptor is compared. It must be closed here because no handle owns it yet.
  if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || FromDevT(st.st_rdev) != expected) {
    ::close(fd);
    return Status::Error("open " + path + ": the node is not the kernel's " + name + " (" +
                         DeviceNumberText(expected) + ")");
  }
  BlockDeviceInfo info;
  info.name = name;
  info.whole_disk = whole_disk;
  info.number = expected;
  info.is_volume = is_volume;
  info.disk_number = disk_number;
  info.removable = IsRemovable(whole_disk);
  info.dev_root = options_.dev_root;
  info.mountinfo_path = options_.proc_self + "/mountinfo";
  // Only a disk handle carries partition numbers. A partition whose number cannot be read is left
  // out, and a volume's list stays empty.
  if (!is_volume) {
    for (const std::string& part : topology_.Partitions(name)) {
      DeviceNumber n;
      if (topology_.ReadDev(part, &n)) info.partitions.push_back(n);
    }
  }
  *out = std::make_unique<LinuxBlockDevice>(fd, std::move(info));
  return Status::Ok();
}

Status LinuxStorage::OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) {
  Status access = CheckDiskAccess();
  if (!access.ok()) return access;
  EnsureScanned();
  DiskRecord record;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (number < 0 || static_cast<size_t>(number) >= disks_.size()) {
      return Status::Error("there is no disk " + std::to_string(number));
    }
    record = disks_[static_cast<size_t>(number)];
  }
  DeviceNumber now;
  // A drive unplugged or swapped since the scan is refused here, so a number chosen from an older
  // list cannot lead to a different device.
  if (!topology_.ReadDev(record.name, &now) || now != record.number) {
    return Status::Error("disk " + std::to_string(number) + " (" + record.name +
                         ") has gone or changed since the drives were listed");
  }
  // The set is computed at each open, so a swap area switched on after the listing counts. The
  // test has no exception for reading, because disks are always requested for reading and writing.
  if (SystemDisks().count(record.name)) {
    return Status::Error("disk " + std::to_string(number) + " (" + options_.dev_root + "/" +
                         record.name + ") holds the running system and is never opened");
  }
  return OpenBlockDevice(record.name, record.name, false, number, Access::ReadWrite, disk);
}

Status LinuxStorage::OpenVolume(const std::string& name, Access access,
                                std::unique_ptr<DeviceHandle>* volume) {
  Status allowed = CheckDiskAccess();
  if (!allowed.ok()) return allowed;
  VolumeRecord record;
  if (!FindVolume(name, &record)) return Status::Error("there is no volume " + name);
  // Reading a system volume is allowed; only write access is refused. The test goes by the whole
  // disk, so a data partition beside the root partition is protected too.
  if (access == Access::ReadWrite && SystemDisks().count(record.disk)) {
    return Status::Error("volume " + name + " lies on the disk of the running system and is "
                         "never opened for writing");
  }
  return OpenBlockDevice(record.name, record.disk, true, record.disk_number, access, volume);
}

// An image is a plain file: a device node typed as the image path is refused by the open
// itself, never written over as if it were one.
Status LinuxStorage::OpenImageFile(const std::string& path, FileMode mode,
                                   std::unique_ptr<ByteStream>* file) {
  std::unique_ptr<PosixFile> opened;
  Status s = PosixFile::OpenImage(path, mode, /*try_direct=*/true, &opened);
  // On failure the caller's pointer is left untouched.
  if (!s.ok()) return s;
  *file = std::move(opened);
  return Status::Ok();
}

std::string LinuxStorage::CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // The buffer doubles from 4096 bytes while getcwd reports ERANGE. At 1 MiB it still grows
    // once, so the last attempt uses 2 MiB; after that, or on any other error, the result is
    // empty.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Counts the blocks open to ordinary users, without the reserve kept for root. The count is
// widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, more than 32
// bits hold. A file not yet written is measured by its directory.
Status LinuxStorage::FreeSpace(const std::string& path, uint64_t* free_bytes) {
  struct statvfs vfs;
  std::string target = path.empty() ? "." : path;
  if (::statvfs(target.c_str(), &vfs) != 0) {
    if (errno != ENOENT) return Status::FromOsError("free space of " + target, errno);
    target = ParentDirectory(target);
    if (::statvfs(target.c_str(), &vfs) != 0) {
      return Status::FromOsError("free space of " + target, errno);
    }
  }
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return Status::Ok();
}

Status LinuxStorage::LocatePath(const std::string& path, PathLocation* location) {
  *location = PathLocation();
  struct stat st;
  if (!StatPathOrParent(path.empty() ? "." : path, &st)) {
    return Status::FromOsError("locate " + path, errno);
  }
  // st_dev is wanted even for a device node, since the question is where the path is stored, not
  // what it names.
  const DeviceNumber dev = FromDevT(st.st_dev);
  std::string volume = topology_.NameOf(dev);
  const std::vector<MountEntry> mounts = Mounts();
  if (volume.empty()) {  // btrfs subvolume, overlay: the mount names its device
    for (const MountEntry& m : mounts) {
      // The /dev/ prefix keeps sources such as "overlay" from being looked up as relative paths.
      if (m.major == dev.major && m.minor == dev.minor && m.source.rfind("/dev/", 0) == 0) {
        const dev_t source = DevOfPath(m.source);
        if (source != 0) volume = topology_.NameOf(FromDevT(source));
        break;
      }
    }
  }
  location->volume = volume;
  std::set<std::string> disks;
  topology_.CollectDisksUnderDevice(dev, DevOfPath, mounts, &disks);
  for (const std::string& disk : disks) {
    const int n = NumberOf(disk);
    if (n >= 0) {
      // The first numbered disk in name order stands for the location: for a RAID over sda and sdb
      // that is sda. With none numbered, disk_number keeps its default.
      location->disk_number = n;
      break;
    }
  }
  return Status::Ok();
}

Status LinuxStorage::DescribeDisk(int number, DiskDescription* description) {
  const std::string name = DiskName(number);
  if (name.empty()) return Status::Error("there is no disk " + std::to_string(number));
  description->device_path = options_.dev_root + "/" + name;
  description->model = DiskModelText(
      topology_.Attribute(name, "device/vendor"), topology_.Attribute(name, "device/model"),
      topology_.Attribute(name, "device/name"), topology_.Attribute(name, "loop/backing_file"));
  description->removable = IsRemovable(name);
  // The kernel counts in units of 512 bytes whatever the disk's own sector size: 2,097,152 units
  // are 1 GiB on a disk with 4096-byte sectors as well.
  description->size = topology_.SizeInSectors(name) * 512;
  description->kind = topology_.Kind(name);
  description->read_only = IsReadOnly(name);
  DeviceNumber device;
  if (topology_.ReadDev(name, &device)) description->stable_path = StablePathOf(device);
  return Status::Ok();
}

std::string LinuxStorage::FileNameOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  // "/data/a.bin" gives "a.bin", and a path ending in a slash gives an empty name.
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool LinuxStorage::FileExists(const std::string& path) {
  struct stat st;
  // Directories and device nodes count as existing too; a link whose target is gone does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

Status LinuxStorage::FileLength(const std::string& path, uint64_t* length) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::FromOsError("length of " + path, errno);
  // For a device node st_size does not tell the capacity, so anything but a regular file gets its
  // own status instead of a misleading length.
  if (!S_ISREG(st.st_mode)) return Status::NotAFile("length of " + path + ": not a regular file");
  *length = static_cast<uint64_t>(st.st_size);
  return Status::Ok();
}

Status LinuxStorage::DeleteFile(const std::string& path) {
  // unlink removes a symbolic link itself, not its target, and fails on a directory.
  if (::unlink(path.c_str()) != 0) return Status::FromOsError("delete " + path, errno);
  return Status::Ok();
}

Status LinuxStorage::RenameFile(const std::string& from, const std::string& to) {
  return RenamePosixFile(from, to);
}

std::string LinuxStorage::DefaultImagePath() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/Drive.bin";
  return CurrentDirectory() + "/Drive.bin";
}

Status LinuxStorage::FindDiskUse(int number, DiskUse* use) {
  *use = DiskUse();
  const std::string disk = DiskName(number);
  if (disk.empty()) return Status::Error("there is no disk " + std::to_string(number));
  std::vector<DiskDevice> devices;
  std::vector<std::string> names = topology_.Partitions(disk);
  // The disk goes in front of its partitions, so the checks further down can take the partitions
  // first and the disk last.
  names.insert(names.begin(), disk);
  for (const std::string& name : names) {
    DiskDevice device{name, {}, topology_.Holders(name)};
    if (topology_.ReadDev(name, &device.number)) devices.push_back(device);
  }
  // A swap area is named by its path; a partition by its device number, else its name.
  std::vector<std::string> swap_devices;
  for (const std::string& swap : ParseSwaps(ReadTextFile(options_.swaps_path))) {
    struct stat st;
    std::string name;
    if (::stat(swap.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      name = topology_.NameOf(FromDevT(st.st_rdev));
    }
    // Reached by swap files and by nodes that sysfs does not name: "/swapfile" becomes "swapfile".
    // Without a slash, npos + 1 wraps to 0 and the whole text is kept.
    if (name.empty()) name = swap.substr(swap.find_last_of('/') + 1);
    swap_devices.push_back(name);
  }
  *use = DiskUseOf(devices, Mounts(), swap_devices);
  if (!CheckDiskAccess().ok()) return Status::Ok();
  bool some_partition_used = false;
  for (size_t i = 1; i < devices.size(); ++i) {
    // A partition already known to be in use is not tried, because its refusal would tell nothing
    // new. Only a refusal that the tables do not explain sets the flag.
    if (DeviceInUse(*use, devices[i])) {
      some_partition_used = true;
    } else if (ExclusiveOpenRefused(options_.dev_root + "/" + devices[i].name)) {
      use->held_by_other_program = true;
    }
  }
  if (!devices.empty() && !some_partition_used && !DeviceInUse(*use, devices[0]) &&
      ExclusiveOpenRefused(options_.dev_root + "/" + devices[0].name)) {
    use->held_by_other_program = true;
  }
  return Status::Ok();
}

Status LinuxStorage::FindVolumeUsers(const std::string& name, std::vector<VolumeUser>* users) {
  users->clear();
  DeviceNumber number;
  // Any device the kernel knows is accepted here, whether or not the numbering lists it, so no
  // scan is needed.
  if (!IsPlainDeviceName(name) || !topology_.ReadDev(name, &number)) {
    return Status::Error("there is no volume " + name);
  }
  *users = ProcessesUsingDevice(options_.proc_root, number);
  return Status::Ok();
}

Status LinuxStorage::MountVolume(const MountedVolume& mount) {
  DeviceNumber number;
  if (!IsPlainDeviceName(mount.volume) || !topology_.ReadDev(mount.volume, &number)) {
    return Status::Error("mount " + mount.volume + " at " + mount.mount_point +
                         ": there is no volume " + mount.volume + " any more");
  }
  // The mount goes by path, so the node must first be shown to be the volume's own.
  if (!NodeIsDevice(mount.volume, number)) {
    return Status::Error("mount " + mount.volume + " at " + mount.mount_point + ": " +
                         options_.dev_root + "/" + mount.volume + " is not its device node");
  }
  for (const MountEntry& m : Mounts()) {
    // Both the device and the mount point must match: a volume mounted at /mnt/a does not count as
    // mounted at /media/b.
    if (m.major == number.major && m.minor == number.minor && m.mount_point == mount.mount_point) {
      return Status::Ok();  // mounted there already (by the desktop, or never let go of)
    }
  }
  return MountDeviceAt(options_.dev_root + "/" + mount.volume, mount);
}

Status LinuxStorage::FindDiskByPath(const std::string& path, int* number) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::FromOsError("disk " + path, errno);
  if (!S_ISBLK(st.st_mode)) return Status::Error(path + " is not a block device");
  // The name comes from the device number, not from the path text, so a by-id link gives the
  // kernel name.
  const std::string name = topology_.NameOf(FromDevT(st.st_rdev));
  if (name.empty()) return Status::Error(path + " is unknown to the kernel");
  if (topology_.IsPartition(name)) {
    return Status::Error(path + " is a partition; name its disk (" + options_.dev_root + "/" +
                         topology_.WholeDiskOf(name) + ")");
  }
  // Must come before Rescan, which would otherwise leave the loop device out. The setting stays
  // on, so later scans number loop devices as well.
  if (name.rfind("loop", 0) == 0) options_.include_loop = true;
  Rescan();
  const int n = NumberOf(name);
  // The number belongs to the numbering just taken, in which a disk that is not offered is
  // missing.
  if (n < 0) return Status::Error(path + " is not a disk this program copies (no medium, or "
                                  "not a hardware or loop disk)");
  *number = n;
  return Status::Ok();
}

}  // namespace orvane
