// Risk: a volume mounted again after a backup with other options than it had (a read-only
// card made writable, nosuid or noexec lost, the file system's own options dropped or
// passed where the kernel wants flags), or mounted through a link that was put in place of
// its mount point while it was away.
#include "storage/linux/volume_mount.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace orvane {
namespace {

namespace fs = std::filesystem;

MountedVolume Mount(const std::string& own, const std::string& file_system) {
  MountedVolume m;
  m.volume = "sdb1";
  m.mount_point = "/media/tech/BOOT";
  m.filesystem = "vfat";
  m.mount_options = own;
  m.filesystem_options = file_system;
  return m;
}

struct RequestCase {
  const char* name;
  const char* own;
  const char* file_system;
  unsigned long flags;
  const char* data;
  bool read_only;
};

TEST(MountRequest, OptionsBecomeFlagsOrDataAsTheKernelTakesThem) {
  const RequestCase cases[] = {
      {"plain read-write", "rw,relatime", "rw", MS_RELATIME, "", false},
      {"read-only mount", "ro,nosuid,nodev,noexec,relatime", "rw",
       MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RELATIME, "", true},
      {"read-only file system", "rw,noatime", "ro,errors=remount-ro", MS_RDONLY | MS_NOATIME,
       "errors=remount-ro", true},
      {"vfat's own options kept in order", "rw,nosuid,nodev,relatime",
       "rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed",
       MS_NOSUID | MS_NODEV | MS_RELATIME,
       "fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed", false},
      {"generic file-system options are flags", "rw,strictatime", "rw,sync,dirsync,lazytime",
       MS_STRICTATIME | MS_SYNCHRONOUS | MS_DIRSYNC | MS_LAZYTIME, "", false},
      {"nothing known", "", "", 0, "", false},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MountedVolume mount = Mount(c.own, c.file_system);
    const MountRequest request = MountRequestOf(mount);
    EXPECT_EQ(request.flags, c.flags);
    EXPECT_EQ(request.data, c.data);
    EXPECT_EQ((request.flags & MS_RDONLY) != 0, c.read_only);
  }
}

// The mount point is reached with every link refused, before anything is mounted: no
// rights are needed to see the refusal.
TEST(MountDeviceAt, RefusesAMountPointReachedThroughALink) {
  const fs::path folder =
      fs::temp_directory_path() / ("orvane-mount-" + std::to_string(::getpid()));
  fs::create_directories(folder / "real");
  fs::create_directory_symlink(folder / "real", folder / "link");
  fs::create_directories(folder / "real" / "inside");
  const struct {
    const char* name;
    fs::path point;
  } links[] = {{"the mount point itself", folder / "link"},
               {"a folder on its way", folder / "link" / "inside"}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.name);
    MountedVolume mount = Mount("rw", "rw");
    mount.mount_point = l.point.string();
    const Status s = MountDeviceAt("/dev/null", mount);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("mount point"), std::string::npos) << s.message();
    // ELOOP for a link on the way; ENOTDIR where the last part, not followed, is no folder.
    EXPECT_TRUE(s.code() == ELOOP || s.code() == ENOTDIR) << s.message();
  }
  MountedVolume part = Mount("rw", "rw");
  part.root = "/sub";
  EXPECT_FALSE(MountDeviceAt("/dev/null", part).ok()) << "a bind of a folder is not remade";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace orvane
