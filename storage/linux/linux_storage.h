// The storage system of a Linux machine: real block devices found through sysfs.
//
// Disks are the whole disks that are backed by hardware (and loop devices when asked for),
// numbered from 0 in kernel-name order (sda, sdb, ..., mmcblk0, ...). A volume is a
// partition ("sdb1"), or a disk without partitions that carries a file system ("sdc"),
// named by its kernel name. The disks that hold the running system ("/", "/boot", "/usr",
// the program itself, the current directory and the swap areas, followed through
// partitions, device-mapper and RAID members and loop files) are never opened for writing.
//
// The numbering is taken when the volumes are listed (VolumeNames, which every fill of the
// drive list calls first) and kept until the next listing: disk n stays the device it was
// when the list was shown, and a device that went away or changed in between is refused,
// never replaced by another one.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/linux/block_topology.h"
#include "storage/storage_device.h"

namespace orvane {

// OpenMachineStorage (storage/machine_storage.h) opens this backend with the system's own
// folders; a test may point it at others.
struct LinuxStorageOptions {
  // Also number loop devices bound to a file (tests, demos). The environment setting
  // ORVANE_INCLUDE_LOOP=1 turns this on as well.
  bool include_loop = false;
  std::string sys_root = "/sys";
  std::string dev_root = "/dev";
  std::string proc_self = "/proc/self";
  std::string proc_root = "/proc";  // every process, for the programs that use a volume
  std::string swaps_path = "/proc/swaps";
};

class LinuxStorage : public StorageSystem {
 public:
  explicit LinuxStorage(LinuxStorageOptions options = LinuxStorageOptions());

  // Without root rights no disk can be opened, locked or unmounted.
  Status CheckDiskAccess() override;

  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override;
  Status OpenVolume(const std::string& name, Access access,
                    std::unique_ptr<DeviceHandle>* volume) override;
  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<ByteStream>* file) override;

  // From the numbering and sysfs, with the /dev node checked by stat: nothing is opened, so
  // a list needs no rights.
  int DiskOfVolume(const std::string& name) override;
  bool DiskAnswers(int number) override;
  // libblkid's superblock probe (or the own check) through a read-only open; without the
  // rights to read the volume, probed is false.
  Status DescribeVolume(const std::string& name, VolumeDescription* description) override;

  std::vector<std::string> VolumeNames() override;
  // The volumes of that disk alone: no other disk's start is read.
  std::vector<std::string> VolumeNamesOfDisk(int number) override;
  std::vector<std::string> ExcludedVolumeNames() override;
  // The numbers of SystemDisks() in the current numbering.
  std::vector<int> RunningSystemDisks() override;
  DriveType GetDriveType(const std::string& volume) override;
  std::string CurrentDirectory() override;
  Status FreeSpace(const std::string& path, uint64_t* free_bytes) override;
  Status LocatePath(const std::string& path, PathLocation* location) override;
  Status DescribeDisk(int number, DiskDescription* description) override;
  // A loop device named by its path is numbered even when loop devices are not listed
  // otherwise. A device that is not a whole disk this program copies is refused.
  Status FindDiskByPath(const std::string& path, int* number) override;

  std::string FileNameOf(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  Status FileLength(const std::string& path, uint64_t* length) override;
  Status DeleteFile(const std::string& path) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  // "Drive.bin" in the home folder, else in the current directory.
  std::string DefaultImagePath() override;

  // From the mount table, sysfs holders/ and /proc/swaps; a partition (or, with nothing of
  // it in use, the disk) that none of them names but that refuses an exclusive open is held
  // by another program. A mounted volume keeps any other program from holding the disk
  // exclusively, so the disk itself is then not tried. Without root rights no exclusive open
  // is tried at all (it would tell nothing), and held_by_other_program stays false.
  Status FindDiskUse(int number, DiskUse* use) override;
  // The processes whose directories, program, open or mapped files lie on the volume.
  Status FindVolumeUsers(const std::string& name, std::vector<VolumeUser>* users) override;
  // mount(2) of the volume's /dev node as mountinfo described the mount (volume_mount.h).
  Status MountVolume(const MountedVolume& mount) override;

  // Takes the numbering afresh (VolumeNames does this too).
  void Rescan();
  // Kernel names of the whole disks that hold the running system, found afresh.
  std::set<std::string> SystemDisks();
  // Kernel name of disk `number` in the current numbering; empty when there is none.
  std::string DiskName(int number);

 private:
  struct DiskRecord {
    std::string name;
    DeviceNumber number;
  };
  struct VolumeRecord {
    std::string name;
    std::string disk;
    int disk_number = -1;
  };

  void EnsureScanned();
  std::vector<DiskRecord> NumberedDisks();
  // The volumes of the numbered disks (of those in `only_disks` where given), in kernel-name
  // order.
  std::vector<VolumeRecord> ListVolumes(const std::set<std::string>* only_disks = nullptr);
  bool FindVolume(const std::string& name, VolumeRecord* volume);
  int NumberOf(const std::string& disk);
  bool IsRemovable(const std::string& disk) const;
  // Whether the kernel marks device `name` read-only (a card's lock switch, losetup -r).
  bool IsReadOnly(const std::string& name) const;
  // The first link under dev_root/disk/by-id, in name order, that leads to the device node
  // of `number`; empty when there is none (no udev, or a disk it does not name).
  std::string StablePathOf(DeviceNumber number) const;
  std::vector<MountEntry> Mounts() const;
  bool HasWholeDiskFilesystem(const std::string& disk, const std::vector<MountEntry>& mounts);
  // Whether dev_root/NAME is the block device node of the kernel's `number` (stat only).
  bool NodeIsDevice(const std::string& name, DeviceNumber number) const;
  Status OpenBlockDevice(const std::string& name, const std::string& whole_disk, bool is_volume,
                         int disk_number, Access access, std::unique_ptr<DeviceHandle>* out);

  LinuxStorageOptions options_;
  BlockTopology topology_;
  std::mutex mutex_;  // guards disks_ and scanned_
  std::vector<DiskRecord> disks_;
  bool scanned_ = false;
};

}  // namespace orvane
