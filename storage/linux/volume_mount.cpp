/*
 * Rebuilds a mount from its recorded options and carries it out. The two option lists are looked
 * up word by word in flag tables and end as one flag word and one data string. The mount point is
 * opened first and the mount made through its /proc/self/fd path, so the descriptor must stay open
 * until mount(2) returns.
 */
#include "storage/linux/volume_mount.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace orvane {

namespace {

#ifndef MS_NOSYMFOLLOW
constexpr unsigned long MS_NOSYMFOLLOW = 256;
#endif

struct FlagName {
  const char* name;
  unsigned long flag;
};

// The mount's own options (the sixth field of a mountinfo line).
constexpr FlagName kMountFlags[] = {
    {"ro", MS_RDONLY},         {"nosuid", MS_NOSUID},           {"nodev", MS_NODEV},
    {"noexec", MS_NOEXEC},     {"noatime", MS_NOATIME},         {"nodiratime", MS_NODIRATIME},
    {"relatime", MS_RELATIME}, {"strictatime", MS_STRICTATIME}, {"nosymfollow", MS_NOSYMFOLLOW},
};
// The file system's options that mount(2) takes as flags, not as data.
constexpr FlagName kSuperFlags[] = {
    {"ro", MS_RDONLY},         {"sync", MS_SYNCHRONOUS}, {"dirsync", MS_DIRSYNC},
    {"lazytime", MS_LAZYTIME}, {"mand", MS_MANDLOCK},
};

// Empty items are dropped: "ro,,sync" gives two parts, empty text none.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Matches whole words only, and leaves *flag alone when nothing matches.
template <size_t N>
bool FlagOf(const FlagName (&table)[N], const std::string& option, unsigned long* flag) {
  for (const FlagName& f : table) {
    if (option == f.name) {
      *flag = f.flag;
      return true;
    }
  }
  return false;
}

// The mount point as an open folder (O_PATH), every link on the way refused.
int OpenMountPoint(const std::string& path, int* error) {
  // Zeroed because openat2 fails with EINVAL when mode is set without a creating flag.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof(how));
  } while (fd < 0 && errno == EINTR);
  // Only a kernel without the call gets the plain open. Other errors, such as ELOOP for a link on
  // the way, stand.
  if (fd < 0 && errno == ENOSYS) {
    do {
      fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
  }
  *error = fd < 0 ? errno : 0;
  return static_cast<int>(fd);
}

}  // namespace

MountRequest MountRequestOf(const MountedVolume& mount) {
  MountRequest request;
  unsigned long flag = 0;
  for (const std::string& option : SplitCommas(mount.mount_options)) {
    // Words outside the table, "rw" among them, are dropped here, whereas unknown file-system
    // options are kept as data.
    if (FlagOf(kMountFlags, option, &flag)) request.flags |= flag;
  }
  for (const std::string& option : SplitCommas(mount.filesystem_options)) {
    if (option == "rw") continue;
    // "rw,sync,errors=remount-ro" gives MS_SYNCHRONOUS and the data "errors=remount-ro". "ro" in
    // either list sets the same bit.
    if (FlagOf(kSuperFlags, option, &flag)) {
      request.flags |= flag;
    } else {
      request.data += (request.data.empty() ? "" : ",") + option;
    }
  }
  return request;
}

Status MountDeviceAt(const std::string& device_path, const MountedVolume& mount) {
  const std::string what = "mount " + device_path + " at " + mount.mount_point;
  if (mount.root != "/") {
    return Status::Error(what + ": only its folder " + mount.root +
                         " was mounted there, from another mount");
  }
  if (mount.filesystem.empty()) return Status::Error(what + ": its file system is not known");
  int error = 0;
  // Opened after the checks above, so their early returns have no descriptor to close.
  const int folder = OpenMountPoint(mount.mount_point, &error);
  if (folder < 0) return Status::FromOsError(what + " (the mount point)", error);
  // This path leads to the folder already open, whatever the mount point's name leads to by now.
  const std::string target = "/proc/self/fd/" + std::to_string(folder);
  const MountRequest request = MountRequestOf(mount);
  const int rc = ::mount(device_path.c_str(), target.c_str(), mount.filesystem.c_str(),
                         request.flags, request.data.empty() ? nullptr : request.data.c_str());
  // Saved before close, which may change errno; it is used only when rc reports a failure.
  error = errno;
  ::close(folder);
  if (rc != 0) return Status::FromOsError(what, error);
  return Status::Ok();
}

}  // namespace orvane
