/*
 * Carries out disk control requests with Linux ioctls, unmounts and SCSI commands on an already
 * open device. Size and sector size come from SizeAndSector, which feeds both geometry calls and
 * the layout wipe. Locks live in the exclusive-claims registry under this object's address, so
 * Close and the destructor both end them there. Removal and eject commands go through SendScsi to
 * the whole disk, even when the object stands for a partition. Deleting the layout zeroes both
 * ends of the disk, flushes, then has the kernel reread the partitions.
 */
#include "storage/linux/linux_block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "storage/linux/exclusive_claims.h"

namespace orvane {

namespace {

constexpr uint32_t kLegacyHeads = 255;
constexpr uint32_t kLegacySectorsPerTrack = 63;
constexpr uint32_t kMediaRemovable = 11;  // the Win32 media types RemovableMedia, FixedMedia
constexpr uint32_t kMediaFixed = 12;
// Counted for 512-byte sectors: 1 + 1 + 128 * 128 / 512 = 34, and 32 + 1 = 33 at the tail. With
// larger sectors the entries fill fewer of them, so the same counts still cover the tables.
constexpr uint64_t kLayoutHeadSectors = 34;  // MBR, GPT header, 128 entries of 128 bytes
constexpr uint64_t kLayoutTailSectors = 33;  // backup entries and backup header
constexpr unsigned kScsiTimeoutMs = 20000;
// Bind mounts of one device can be stacked; each umount2 removes one.
constexpr int kMaxUnmounts = 64;

struct AlignedBuffer {
  explicit AlignedBuffer(size_t size) {
    // posix_memalign reports failure by its return value and may leave the pointer undefined, so
    // it is reset for callers to test.
    if (::posix_memalign(&data, kDirectAlignment, size) != 0) data = nullptr;
    if (data) std::memset(data, 0, size);
  }
  ~AlignedBuffer() { std::free(data); }
  void* data = nullptr;
};

}  // namespace

// Derives cylinders from the size and drops the remainder. With 512-byte sectors a cylinder is 255
// * 63 * 512 = 8225280 bytes, so 8000000000 bytes give 972 cylinders; the exact size has to come
// from disk_size. A zero sector size gives 0 cylinders instead of a division by zero.
DiskGeometry LegacyGeometry(uint64_t size_bytes, uint32_t bytes_per_sector, bool removable) {
  DiskGeometry g;
  g.bytes_per_sector = bytes_per_sector;
  g.tracks_per_cylinder = kLegacyHeads;
  g.sectors_per_track = kLegacySectorsPerTrack;
  g.media_type = removable ? kMediaRemovable : kMediaFixed;
  const uint64_t cylinder = uint64_t{kLegacyHeads} * kLegacySectorsPerTrack * bytes_per_sector;
  g.cylinders = cylinder ? size_bytes / cylinder : 0;
  return g;
}

ScsiCommand PreventAllowMediumRemoval(bool prevent) {
  ScsiCommand c;
  c.cdb[0] = 0x1E;  // PREVENT ALLOW MEDIUM REMOVAL
  c.cdb[4] = prevent ? 1 : 0;
  return c;
}

ScsiCommand StartStopUnitEject() {
  ScsiCommand c;
  c.cdb[0] = 0x1B;  // START STOP UNIT
  c.cdb[4] = 0x02;  // LoEj = 1, Start = 0: unload the medium
  return c;
}

// Both ranges are cut to the disk and never overlap. For 20000 bytes in 512-byte sectors the head
// is 0 to 17408; the tail would start at 20000 - 16896 = 3104, is moved up to 17408 and keeps 2592
// bytes. On a disk no longer than the head, the tail is empty.
void LayoutWipeRanges(uint64_t size, uint32_t sector, WipeRange* head, WipeRange* tail) {
  const uint64_t head_len = std::min<uint64_t>(kLayoutHeadSectors * sector, size);
  *head = WipeRange{0, head_len};
  const uint64_t tail_len = std::min<uint64_t>(kLayoutTailSectors * sector, size);
  uint64_t tail_start = size - tail_len;
  if (tail_start < head_len) tail_start = head_len;
  *tail = WipeRange{tail_start, size - tail_start};
}

// The base is initialised before info_, so the path is built from info before its strings are
// moved away.
LinuxBlockDevice::LinuxBlockDevice(int fd, BlockDeviceInfo info)
    : PosixFile(fd, info.dev_root + "/" + info.name, /*try_direct=*/true),
      info_(std::move(info)) {}

// The registry knows this object only by its address; an entry left behind would pass for the
// claim of a later object at the same address. After Close this finds no entry and does nothing.
LinuxBlockDevice::~LinuxBlockDevice() { ReleaseExclusive(this); }

Status LinuxBlockDevice::Close() {
  ReleaseExclusive(this);
  return PosixFile::Close();
}

// On failure *size may already be written, while *sector is set only on success.
Status LinuxBlockDevice::SizeAndSector(uint64_t* size, uint32_t* sector) const {
  if (fd() < 0) return Status::Error("geometry of " + path() + ": handle is closed");
  if (::ioctl(fd(), BLKGETSIZE64, size) != 0) {
    return Status::FromOsError("size of " + path() + " (BLKGETSIZE64)", errno);
  }
  int ss = 0;
  if (::ioctl(fd(), BLKSSZGET, &ss) != 0 || ss <= 0) {
    return Status::FromOsError("sector size of " + path() + " (BLKSSZGET)", errno);
  }
  // A card reader without a card can open and answer the ioctls, yet report size 0.
  if (*size == 0) return Status::Error("geometry of " + path() + ": no medium");
  *sector = static_cast<uint32_t>(ss);
  return Status::Ok();
}

Status LinuxBlockDevice::GetDriveGeometry(DiskGeometry* geometry) {
  uint64_t size = 0;
  uint32_t sector = 0;
  Status s = SizeAndSector(&size, &sector);
  if (s.ok()) *geometry = LegacyGeometry(size, sector, info_.removable);
  return s;
}

Status LinuxBlockDevice::GetDriveGeometryEx(DiskGeometryEx* geometry) {
  uint64_t size = 0;
  uint32_t sector = 0;
  Status s = SizeAndSector(&size, &sector);
  if (!s.ok()) return s;
  geometry->geometry = LegacyGeometry(size, sector, info_.removable);
  geometry->disk_size = size;
  return Status::Ok();
}

Status LinuxBlockDevice::GetVolumeDiskNumber(int* disk_number) {
  if (!info_.is_volume) return DeviceHandle::GetVolumeDiskNumber(disk_number);
  // A negative number marks a volume whose disk was not found, and must not reach the caller as a
  // disk number.
  if (info_.disk_number < 0) {
    return Status::Error("volume " + info_.name + " lies on no listed disk");
  }
  *disk_number = info_.disk_number;
  return Status::Ok();
}

// The claim opens the device again by path, so the lock does not change the descriptor used for
// reads and writes.
Status LinuxBlockDevice::Lock() {
  if (fd() < 0) return Status::Error("lock " + path() + ": handle is closed");
  return ClaimExclusive(this, ClaimTarget{path(), info_.whole_disk, info_.is_volume});
}

Status LinuxBlockDevice::Unlock() {
  // ReleaseExclusive is silent without a claim, so the check is made here to report an unlock that
  // had no lock.
  if (!HoldsExclusive(this)) return Status::Error("unlock " + path() + ": not locked");
  ReleaseExclusive(this);
  return Status::Ok();
}

// Covers the device and its listed partitions, removing one mount per round. The table is read
// afresh each time, since every unmount changes it, and success means that no row matches any
// more. A failed unmount ends the loop, but mounts removed in earlier rounds stay removed.
Status LinuxBlockDevice::Dismount() {
  if (fd() < 0) return Status::Error("dismount " + path() + ": handle is closed");
  std::vector<DeviceNumber> devices = info_.partitions;
  devices.push_back(info_.number);
  for (int round = 0; round < kMaxUnmounts; ++round) {
    const std::vector<MountEntry> mounts = ParseMountInfo(ReadTextFile(info_.mountinfo_path));
    const MountEntry* newest = nullptr;
    for (const MountEntry& m : mounts) {
      for (const DeviceNumber& d : devices) {
        // Later rows overwrite earlier ones, so the last match wins: with mounts at /a and then
        // /a/b, /a/b goes first, as /a is busy while something is mounted inside it.
        if (m.major == d.major && m.minor == d.minor) newest = &m;
      }
    }
    if (!newest) return Status::Ok();
    // Not lazy and not forced: a file system that is in use stays mounted and says so.
    if (::umount2(newest->mount_point.c_str(), UMOUNT_NOFOLLOW) != 0) {
      return Status::FromOsError("unmount " + newest->mount_point + " (" + path() + ")", errno);
    }
  }
  return Status::Error("dismount " + path() + ": still mounted after " +
                       std::to_string(kMaxUnmounts) + " unmounts");
}

Status LinuxBlockDevice::SendScsi(const ScsiCommand& command, const char* what) {
  const std::string disk_path = info_.dev_root + "/" + info_.whole_disk;
  int fd;
  do {
    // O_NONBLOCK lets a removable drive be opened even with no medium in it.
    fd = ::open(disk_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromOsError(std::string(what) + " " + disk_path, errno);

  uint8_t cdb[sizeof(command.cdb)];
  std::memcpy(cdb, command.cdb, sizeof(cdb));
  uint8_t sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_NONE;
  io.cmd_len = sizeof(cdb);
  io.cmdp = cdb;
  io.mx_sb_len = sizeof(sense);
  io.sbp = sense;
  io.timeout = kScsiTimeoutMs;
  const int rc = ::ioctl(fd, SG_IO, &io);
  // Kept before close, which may change errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return Status::FromOsError(std::string(what) + " " + disk_path + " (SG_IO)", err);
  // SG_IO returns 0 once the command was delivered, even if the device refused it, so the outcome
  // has to be read from the status fields. In fixed-format sense data the key is the low half of
  // byte 2: 0x25 gives 5.
  if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.status != 0 || io.host_status != 0 ||
      io.driver_status != 0) {
    return Status::Error(std::string(what) + " " + disk_path + ": refused by the device (status " +
                         std::to_string(io.status) + ", sense key " +
                         std::to_string(io.sb_len_wr > 2 ? (sense[2] & 0x0F) : 0) + ")");
  }
  return Status::Ok();
}

Status LinuxBlockDevice::SetMediumRemoval(bool prevent) {
  if (fd() < 0) return Status::Error("medium removal " + path() + ": handle is closed");
  return SendScsi(PreventAllowMediumRemoval(prevent), "medium removal");
}

Status LinuxBlockDevice::EjectMedium() {
  if (fd() < 0) return Status::Error("eject " + path() + ": handle is closed");
  return SendScsi(StartStopUnitEject(), "eject");
}

Status LinuxBlockDevice::ZeroRange(const WipeRange& range, uint32_t sector) {
  if (range.length == 0) return Status::Ok();
  AlignedBuffer zeros(range.length + sector);
  if (!zeros.data) return Status::Error("delete layout of " + path() + ": out of memory");
  uint64_t done = 0;
  while (done < range.length) {
    // Each write starts at the front of the buffer, since all of it is zero; after a short write
    // only the file offset and the remaining length change.
    const ssize_t n = ::pwrite(fd(), static_cast<uint8_t*>(zeros.data),
                               static_cast<size_t>(range.length - done),
                               static_cast<off_t>(range.offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as EIO; retrying it could loop forever.
    if (n <= 0) {
      return Status::FromOsError("delete layout of " + path() + ": write at offset " +
                                     std::to_string(range.offset + done),
                                 n < 0 ? errno : EIO);
    }
    done += static_cast<uint64_t>(n);
  }
  return Status::Ok();
}

// Not undone on failure: if the tail write, the flush or the reread fails, the head is already
// zeroed.
Status LinuxBlockDevice::DeleteDriveLayout() {
  if (info_.is_volume) return DeviceHandle::DeleteDriveLayout();
  uint64_t size = 0;
  uint32_t sector = 0;
  Status s = SizeAndSector(&size, &sector);
  if (!s.ok()) return s;
  WipeRange head, tail;
  LayoutWipeRanges(size, sector, &head, &tail);
  s = ZeroRange(head, sector);
  if (s.ok()) s = ZeroRange(tail, sector);
  if (!s.ok()) return s;
  // Flushed before the reread, so that a write error surfaces here and the kernel is not asked to
  // drop partitions while the zeroes are still unconfirmed.
  if (::fdatasync(fd()) != 0) return Status::FromOsError("delete layout: flush " + path(), errno);
  // The kernel drops the partitions it knew (and finds none). It allows this only to the
  // exclusive holder, so a locked disk asks through its lock; a partition still mounted or
  // open (a held volume) makes it fail with EBUSY, and the zeroed layout stays on the disk.
  const int exclusive = ExclusiveDescriptor(this);
  if (::ioctl(exclusive >= 0 ? exclusive : fd(), BLKRRPART) != 0) {
    return Status::FromOsError("delete layout: reread partitions of " + path() + " (BLKRRPART)",
                               errno);
  }
  return Status::Ok();
}

}  // namespace orvane
