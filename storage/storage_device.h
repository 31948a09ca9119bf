// The storage interface: every disk, volume and image-file operation the program needs.
// Engine, image format and window logic reach the operating system only through these two
// classes; each platform (Linux block devices, simulated disks, Win32) implements them once.
//
// Contracts common to all methods:
// - Calls are synchronous. A Status that is not ok() says what failed and why.
// - A handle may be used by one thread at a time. The window thread opens disk and volume
//   handles and hands them to a worker; it touches them again only after the worker ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/byte_stream.h"

namespace orvane {

// Buffers, lengths and offsets aligned to this can bypass the system's cache on every backend.
inline constexpr uint32_t kDirectAlignment = 4096;

// What GetDriveType answers for a volume name (the values of the Win32 drive types).
enum class DriveType : uint32_t {
  Unknown = 0,
  NoRootDir = 1,  // no such volume (the card was pulled)
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

enum class Access { Read, ReadWrite };

// How an image file is opened. The program runs with root rights in folders that other
// users may write (a shared /tmp, a card's own volume), where a name it is about to use may
// already be a symbolic link, a hard link to another user's file, a FIFO or a device node.
// So every file it makes is made new in its folder, never reached through a link, with the
// permissions the user's umask gives (0666 before it; nothing wider is ever set), and every
// file it opens is checked to be a plain file before the first byte moves.
enum class FileMode {
  // Read/write, a file made anew at `path`. A plain file already there is removed first
  // (only its name: another hard link to it keeps its bytes, none of which are written), as
  // is a symbolic link (the link, never what it points to); then the file is created with
  // O_CREAT | O_EXCL | O_NOFOLLOW (Win32: CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT). Anything
  // else under the name (a FIFO, a device, a folder) is left alone and refused with a Status
  // whose not_a_file() is true. A name taken again between the removal and the create (a
  // race with another program) is refused, never tried again.
  CreateNew,
  // Read only; the file must exist. A symbolic link is followed (the user may name an image
  // through one), but the open never waits (O_NONBLOCK: a FIFO would block it) and what it
  // opened is checked to be a plain file before anything is read: a FIFO, a device or a
  // folder fails with not_a_file().
  OpenExistingRead,
  // Read/write for the one writer of a file (a running backup's image, under its partial
  // name), locked exclusively without waiting (flock on POSIX, LockFileEx on Windows: every
  // process honours it). The lock lasts until the handle is closed, also when the file is
  // renamed (RenameFile) or deleted (DeleteFile) meanwhile. The file is always one this call
  // made new, as for CreateNew, and the name is judged in this order:
  //  1. Nothing there: created new (O_EXCL), then locked.
  //  2. A symbolic link: removed (never followed), then as 1.
  //  3. Something else: opened without following a link and without waiting
  //     (O_NOFOLLOW | O_NONBLOCK) and examined (fstat). A FIFO, a device or a folder is
  //     refused with not_a_file() and left alone.
  //  4. A plain file: its lock is tried without waiting. While another handle, of this
  //     process or any other, holds it (a backup writing that file), the open fails with a
  //     Status whose lock_held() is true, and the file is left as it was, never removed.
  //  5. A plain file nobody holds (left by a run that was killed, or put there by someone
  //     else, perhaps as a hard link to their own file): its name is removed while the lock
  //     is held, so that no second backup can take it meanwhile, never truncated or written;
  //     then as 1.
  // After the new file is locked, the name must still lead to it: a second backup that took
  // the same steps at the same moment makes one of the two fail with lock_held(), as does a
  // create that finds the name taken again. Nothing is ever tried twice.
  CreateLocked,
};

// The legacy geometry record (24 bytes on Win32).
struct DiskGeometry {
  uint64_t cylinders = 0;
  uint32_t media_type = 0;
  uint32_t tracks_per_cylinder = 0;
  uint32_t sectors_per_track = 0;
  uint32_t bytes_per_sector = 0;
};

// The extended geometry record: the legacy record plus the size the system reports.
struct DiskGeometryEx {
  DiskGeometry geometry;
  uint64_t disk_size = 0;
};

struct DiskCacheInformation {
  bool read_cache_enabled = false;
  bool write_cache_enabled = false;
};

// How a disk is attached, as far as the user tells a card from the computer's own disks.
enum class DiskKind {
  Unknown,   // the system does not say
  Usb,       // behind USB: a card reader or a stick
  SdMmc,     // an SD or MMC slot of the computer
  Internal,  // the computer's own disk (ATA, SCSI, NVMe, virtio): never a card reader
  Loop,      // a loop device over a file
};

// Facts about a whole disk that a list or a report may show, and that tell one disk from
// another across a refresh of the list.
struct DiskDescription {
  std::string device_path;  // "/dev/sdb", "\\.\PhysicalDrive1", or the simulated disk's file
  std::string model;        // empty where the system does not know it
  bool removable = false;
  uint64_t size = 0;        // bytes as the system reports them; 0 when unknown
  DiskKind kind = DiskKind::Unknown;
  // Write-protected (a card's lock switch, a read-only loop device): it can be read and
  // backed up, never written. False where the backend does not know.
  bool read_only = false;
  // A name that stays with this disk while others come and go ("/dev/disk/by-id/usb-..."),
  // where the system gives one; empty otherwise (the device path is then the name to use).
  std::string stable_path;
};

// Whether two descriptions name the same disk: the same device path with the same size
// and model. A card swapped in the same reader has another size or model.
bool SameDisk(const DiskDescription& a, const DiskDescription& b);

// Where a file lives: the volume and the disk that hold it. Used to refuse writing a card
// that holds the image file itself.
struct PathLocation {
  std::string volume;    // volume name ("E", "sdb1"); empty when unknown
  int disk_number = -1;  // disk holding that volume; -1 when unknown or not a listed disk
};

// A file system on one of a disk's volumes, mounted at `mount_point` ("sdb1" at
// "/media/user/CARD"). A volume mounted in several places is listed once per place.
// The rest says how, so that a volume a backup had to unmount can be mounted again as it
// was (StorageSystem::MountVolume); a backend that does not know leaves it empty.
struct MountedVolume {
  std::string volume;
  std::string mount_point;
  std::string filesystem;  // "ext4", "vfat"
  // The mount's own options, as the system lists them: "ro,nosuid,nodev,relatime".
  std::string mount_options;
  // The file system's options: "rw,errors=remount-ro", "fmask=0022,codepage=437".
  std::string filesystem_options;
  // The folder of the file system that is mounted there: "/" for all of it.
  std::string root = "/";
};

// What uses a disk besides this program, as far as the system tells.
struct DiskUse {
  // The disk's own volumes that are mounted: a command lets go of them (Dismount) before it
  // takes the disk, so they alone do not make the disk "in use".
  std::vector<MountedVolume> mounted;
  // Devices built on the disk or on one of its volumes, which no command takes apart
  // (kernel names: "dm-0" for device-mapper, "md0" for RAID).
  std::vector<std::string> holders;
  // The disk's volumes that serve as swap areas.
  std::vector<std::string> swap_volumes;
  // The disk or a volume of it is held exclusively by a program the system does not name.
  bool held_by_other_program = false;
};

// What a volume's superblock says, as far as a list shows it.
struct VolumeDescription {
  // False when the volume's start could not be read (no rights, no medium) or the backend
  // cannot look: the fields below are then unknown, not empty.
  bool probed = false;
  std::string filesystem;  // "ext4", "vfat", "exfat"; empty when no file system was recognised
  std::string label;       // as the file system stores it; empty when it has none
  std::string uuid;        // the file system's UUID or serial as text; empty when it has none
};

// A running program that keeps a volume's file system busy (an open file, its current or
// root directory, or the program or a library it runs from lies there).
struct VolumeUser {
  std::string program;  // "bash"
  int64_t pid = 0;
};

// An open disk or volume: a byte stream with the device requests on top. A backend whose
// device class reuses its image-file class for the stream inherits ByteStream virtually
// in both, so the stream's implementation is shared and a device is still one stream.
class DeviceHandle : public virtual ByteStream {
 public:
  // Device requests. A backend answers those it cannot serve with a failure.
  virtual Status GetDriveGeometry(DiskGeometry* geometry);
  virtual Status GetDriveGeometryEx(DiskGeometryEx* geometry);
  // The disk number of the volume's first extent.
  virtual Status GetVolumeDiskNumber(int* disk_number);
  // The disks of all the volume's extents (a mirrored or spanned volume has several).
  // Answers what GetVolumeDiskNumber answers unless the backend knows more.
  virtual Status GetVolumeDiskNumbers(std::vector<int>* disk_numbers);
  // Exclusive use of the disk or volume; refused while another program uses it.
  virtual Status Lock();
  virtual Status Unlock();
  // Lets go of the file system on the volume (unmounts it).
  virtual Status Dismount();
  virtual Status SetMediumRemoval(bool prevent);
  virtual Status EjectMedium();
  // Removes the partition layout (the partition table at both ends of the disk).
  virtual Status DeleteDriveLayout();
  virtual Status GetCacheInformation(DiskCacheInformation* info);
  virtual Status SetCacheInformation(const DiskCacheInformation& info);

  // True where Lock() is refused for as long as the volume is mounted (Linux: an exclusive
  // open fails while a file system uses the device), so that a lock can only follow a
  // dismount. Where a lock is what makes a dismount safe (Win32, simulated) it is false.
  virtual bool LockRefusedWhileMounted() const { return false; }
};

// The operating system's disks, volumes, files and drive queries.
class StorageSystem {
 public:
  virtual ~StorageSystem() = default;

  // Disk n (0 to 9 as listed), opened for reading and writing, shared. A write-protected
  // disk (DiskDescription::read_only) may be opened for reading only: its writes fail.
  virtual Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) = 0;
  // A volume by name (a drive letter such as "E", or a kernel name such as "sdb1").
  virtual Status OpenVolume(const std::string& name, Access access,
                            std::unique_ptr<DeviceHandle>* volume) = 0;
  // An image file: a plain stream, never a device.
  virtual Status OpenImageFile(const std::string& path, FileMode mode,
                               std::unique_ptr<ByteStream>* file) = 0;

  // Every volume name, in ascending order.
  virtual std::vector<std::string> VolumeNames() = 0;
  // VolumeNames for a caller that wants only the volumes of disk `number`: every name that
  // lies on that disk is there, others may be (by default all are), in ascending order.
  // Takes the numbering as VolumeNames does.
  virtual std::vector<std::string> VolumeNamesOfDisk(int number) {
    static_cast<void>(number);
    return VolumeNames();
  }
  // The volumes that hold the running system or the current directory: their disks are
  // never offered (HoldsRunningSystem in system_disks.h traces them to their disks).
  virtual std::vector<std::string> ExcludedVolumeNames() = 0;
  // The disks that the backend itself traces to the running system, beyond the disks of the
  // excluded volumes (Linux: the disks under "/", "/boot", "/usr", the swap areas, the
  // program and the current directory, even where no listed volume leads to them). Asked
  // afresh on every call. None unless the backend knows more.
  virtual std::vector<int> RunningSystemDisks() { return {}; }
  virtual DriveType GetDriveType(const std::string& volume) = 0;
  virtual std::string CurrentDirectory() = 0;
  // Bytes free for the caller on the volume that holds `path` (or the directory it names).
  virtual Status FreeSpace(const std::string& path, uint64_t* free_bytes) = 0;
  virtual Status LocatePath(const std::string& path, PathLocation* location) = 0;
  virtual Status DescribeDisk(int number, DiskDescription* description) = 0;
  // The disk number of a whole-disk device path, for a command line that names the device
  // ("/dev/sdb", "\\.\PhysicalDrive1", a simulated disk's file). A partition, a volume and
  // a device that is not offered are refused with the reason. Whether the disk may be
  // copied is HoldsRunningSystem's to answer, as for a disk named by number.
  virtual Status FindDiskByPath(const std::string& path, int* number) = 0;

  // Plain file queries on image paths.
  // The last part of `path`, the file's own name in its folder, as this backend's paths
  // separate it: by default after the last '/', '\\' or ':' (Windows paths); where a
  // backslash is a character of a name (Linux) after the last '/' only.
  virtual std::string FileNameOf(const std::string& path);
  virtual bool FileExists(const std::string& path) = 0;
  virtual Status FileLength(const std::string& path, uint64_t* length) = 0;
  // Removes the name `path`. A file this process holds open through a CreateLocked handle
  // may be deleted; on Windows its name goes when that handle is closed.
  virtual Status DeleteFile(const std::string& path) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file named `to`: whoever
  // opens `to` meanwhile finds the old file or the new one, whole, never neither. Then puts
  // the folder's change on stable storage, so that the new name survives a power cut. Both
  // names lie in one folder. A handle open on `from` (CreateLocked) stays valid and keeps
  // its lock. Fails with both names as they were when the rename cannot be made (`to` is a
  // folder, or another program holds it open on Windows); fails after the rename when the
  // folder cannot be flushed.
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;

  // Whether this process may open whole disks at all (Linux: root rights; Windows: an
  // elevated token; simulated disks: always). The failure says which rights are missing. A
  // front end asks this before it lists anything: the window then offers a start with
  // rights, the command line refuses, instead of an empty drive list, which would look as
  // if no card were there.
  virtual Status CheckDiskAccess() = 0;

  // The disk that volume `name` lies on by its first extent, or -1 when the volume cannot be
  // reached or that extent not read (the drive list then counts the volume for no disk). By
  // default the volume is opened for reading and writing and asked; a backend that knows
  // where its volumes lie without opening anything (Linux: sysfs) answers the same way with
  // or without rights, so that a list needs none.
  virtual int DiskOfVolume(const std::string& name);
  // Whether disk `number` is there with a medium that answers the geometry request. By
  // default the disk is opened and asked; the Linux backend answers from sysfs, without
  // opening anything.
  virtual bool DiskAnswers(int number);
  // The file system on volume `name`, read from its superblock without writing or locking
  // anything. A backend that cannot look answers probed = false.
  virtual Status DescribeVolume(const std::string& name, VolumeDescription* description);

  // The image path the window proposes at start.
  virtual std::string DefaultImagePath() = 0;

  // What uses disk `number` now, asked afresh: its mounted volumes with their mount points,
  // the devices built on it, its swap areas, and whether another program holds it
  // exclusively. Says why a lock of the disk was refused. A backend that cannot tell
  // answers an empty DiskUse.
  virtual Status FindDiskUse(int number, DiskUse* use);
  // The running programs that keep volume `name`'s file system busy, so that it cannot be
  // unmounted; asked before any volume of a card is let go of. None where the backend
  // cannot tell (the volume's own lock then refuses).
  virtual Status FindVolumeUsers(const std::string& name, std::vector<VolumeUser>* users);

  // Mounts `mount.volume` again at `mount.mount_point` with the file system and options
  // FindDiskUse reported for it before a command unmounted it (read-only if it was). The
  // mount point must still be the folder it was: a link met on the way is refused, never
  // followed. A volume already mounted there is left as it is and answers success. A
  // failure says which volume, where and why, and changes nothing. A backend whose
  // volumes come back by themselves once their handles are closed (Win32) answers success
  // and does nothing; by default the request fails.
  virtual Status MountVolume(const MountedVolume& mount);
};

}  // namespace orvane
