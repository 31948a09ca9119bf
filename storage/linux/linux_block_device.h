// A whole disk or a volume (partition) of a Linux block device, opened through its /dev
// node. Transfers are PosixFile's (O_DIRECT for aligned chunks, so reads, writes and
// verification read-backs reach the medium); the device requests map to Linux as follows:
//
//   geometry           BLKGETSIZE64 and BLKSSZGET; the legacy record is derived as Windows
//                      does it (255 heads, 63 sectors per track, whole cylinders)
//   lock / unlock      a second descriptor opened with O_EXCL; the kernel refuses it (EBUSY)
//                      while the device, a partition of it, or the disk holding it is
//                      mounted or held exclusively by anyone else
//   dismount           umount2() of every mount of the device (and, for a disk, of its
//                      partitions), newest first, never lazy: a busy file system fails
//   medium removal     SCSI PREVENT ALLOW MEDIUM REMOVAL through SG_IO on the whole disk
//   eject              SCSI START STOP UNIT (eject) through SG_IO on the whole disk;
//                      readers that are not SCSI (mmc, loop) answer with a failure, as a
//                      fixed disk does on Windows (optical drives are never offered)
//   delete layout      zeroes the MBR and the primary GPT at the start and the backup GPT
//                      at the end, then BLKRRPART so the kernel drops the partitions
//   write cache        not offered: writes are direct and the workers flush at the end,
//                      which is this backend's equivalent of switching the cache off
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/linux/block_topology.h"
#include "storage/posix/posix_file.h"

namespace orvane {

// The record Windows derives from a size: 255 heads, 63 sectors per track, whole cylinders
// (the remainder is what the legacy request under-reports).
DiskGeometry LegacyGeometry(uint64_t size_bytes, uint32_t bytes_per_sector, bool removable);

// The SCSI command blocks sent through SG_IO.
struct ScsiCommand {
  uint8_t cdb[6] = {};
};
ScsiCommand PreventAllowMediumRemoval(bool prevent);
ScsiCommand StartStopUnitEject();

// Byte ranges the layout wipe zeroes: the first 34 sectors (MBR, GPT header and entries)
// and the last 33 (backup entries and header). Ranges of a disk smaller than both together
// merge into one.
struct WipeRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};
void LayoutWipeRanges(uint64_t size_bytes, uint32_t sector_size, WipeRange* head,
                      WipeRange* tail);

struct BlockDeviceInfo {
  std::string name;            // kernel name: "sdb", "sdb1"
  std::string whole_disk;      // "sdb" for both
  DeviceNumber number;         // of this device
  bool is_volume = false;      // opened as a volume (OpenVolume), not as a disk
  int disk_number = -1;        // the whole disk's number in the listing
  bool removable = false;
  std::string dev_root = "/dev";
  std::string mountinfo_path = "/proc/self/mountinfo";
  std::vector<DeviceNumber> partitions;  // of a whole disk: dismounted with it
};

class LinuxBlockDevice : public PosixFile, public DeviceHandle {
 public:
  LinuxBlockDevice(int fd, BlockDeviceInfo info);
  ~LinuxBlockDevice() override;

  Status Close() override;

  Status GetDriveGeometry(DiskGeometry* geometry) override;
  Status GetDriveGeometryEx(DiskGeometryEx* geometry) override;
  Status GetVolumeDiskNumber(int* disk_number) override;
  Status Lock() override;
  Status Unlock() override;
  Status Dismount() override;
  Status SetMediumRemoval(bool prevent) override;
  Status EjectMedium() override;
  Status DeleteDriveLayout() override;

  bool LockRefusedWhileMounted() const override { return true; }

  const BlockDeviceInfo& info() const { return info_; }

 private:
  Status SizeAndSector(uint64_t* size, uint32_t* sector) const;
  Status SendScsi(const ScsiCommand& command, const char* what);
  Status ZeroRange(const WipeRange& range, uint32_t sector);

  BlockDeviceInfo info_;
  int lock_fd_ = -1;
};

}  // namespace orvane
