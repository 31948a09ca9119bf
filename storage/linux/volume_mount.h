// Mounting a volume again as it was mounted before a command let go of it: the mount(2)
// request made from what /proc/self/mountinfo said of the mount (kept apart so that it can
// be tested on canned options), and the request itself, made onto a mount point reached
// without following any link.
#pragma once

#include <string>

#include "storage/storage_device.h"

namespace orvane {

// The flags and file-system data of mount(2) for `mount`: the mount's own options
// ("ro,nosuid,nodev,noexec,noatime,...") and the file system's generic ones ("ro", "sync",
// "dirsync", "lazytime", "mand") become flags; every other file-system option
// ("errors=remount-ro", "fmask=0022") is passed on as data, in its order. "rw" is the
// absence of MS_RDONLY and is dropped.
struct MountRequest {
  unsigned long flags = 0;
  std::string data;
};
MountRequest MountRequestOf(const MountedVolume& mount);

// mount(2) of block device `device_path` onto `mount.mount_point` with MountRequestOf. The
// mount point is opened as a folder with every link on its path refused (openat2
// RESOLVE_NO_SYMLINKS; O_NOFOLLOW for its last part on kernels without openat2) and the
// mount made onto that open folder, so that a link put in its place while the volume was
// away cannot send the card's file system elsewhere. A mount of part of a file system
// (root other than "/") is refused: it was made from another mount, which is not known.
Status MountDeviceAt(const std::string& device_path, const MountedVolume& mount);

}  // namespace orvane
