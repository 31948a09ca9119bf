// Risk: a mounted card taken for one that another holder keeps (so that a command unmounts
// it and then fails, or writes under a device-mapper device), or a card whose only users
// are its own mounts refused as "in use"; a busy file system whose programs go unnamed.
// Checked on a hand-made sysfs and /proc tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage/drive_information.h"
#include "storage/linux/linux_storage.h"
#include "storage/linux/proc_parse.h"
#include "storage/linux/volume_users.h"
#include "tests/storage/linux/fake_system_tree.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The card sdx (8:112) with partitions sdx1 (8:113) and sdx2 (8:114), seen by a
// LinuxStorage whose sysfs, /proc and /dev are folders of the test.
class DiskUseTree : public ::testing::Test, public testing::FakeSystemTree {
 protected:
  void SetUp() override {
    Make("orvane-disk-use");
    Device("sdx", "8:112", false, /*hardware=*/true);
    Device("sdx/sdx1", "8:113", true);
    Device("sdx/sdx2", "8:114", true);
  }
  void TearDown() override { Remove(); }
  void Holder(const std::string& device_dir, const std::string& holder) {
    Write("sys/devices/" + device_dir + "/holders/" + holder, "");
  }
  static std::string MountLine(const std::string& dev, const std::string& point) {
    return "40 1 " + dev + " / " + point + " rw - ext4 /dev/x rw\n";
  }

  DiskUse Use() {
    LinuxStorage storage(Options());
    EXPECT_EQ(storage.DiskName(0), "sdx");
    DiskUse use;
    const Status s = storage.FindDiskUse(0, &use);
    EXPECT_TRUE(s.ok()) << s.message();
    return use;
  }

};

TEST_F(DiskUseTree, OwnMountsAloneLetTheCardBeMeasured) {
  Write("proc/self/mountinfo", MountLine("8:113", "/media/card\\040one") +
                                   MountLine("8:114", "/mnt/x") + MountLine("8:1", "/"));
  const DiskUse use = Use();
  ASSERT_EQ(use.mounted.size(), 2u);
  EXPECT_EQ(use.mounted[0].volume, "sdx1");
  EXPECT_EQ(use.mounted[0].mount_point, "/media/card one");
  EXPECT_EQ(use.mounted[1].volume, "sdx2");
  EXPECT_EQ(use.mounted[1].mount_point, "/mnt/x");
  // How each is mounted, so that a backup can mount it again as it was.
  EXPECT_EQ(use.mounted[1].filesystem, "ext4");
  EXPECT_EQ(use.mounted[1].mount_options, "rw");
  EXPECT_EQ(use.mounted[1].filesystem_options, "rw");
  EXPECT_EQ(use.mounted[1].root, "/");
  EXPECT_TRUE(use.holders.empty());
  EXPECT_TRUE(OnlyOwnVolumesMounted(use));
}

TEST_F(DiskUseTree, HoldersAndSwapMakeAMountedCardInUse) {
  const struct {
    const char* name;
    const char* holder_dir;  // nullptr: none
    const char* swaps;       // a line of /proc/swaps, or ""
    std::vector<std::string> holders;
    std::vector<std::string> swap_volumes;
  } cases[] = {
      {"DeviceMapperOnAPartition", "sdx/sdx2", "", {"dm-0"}, {}},
      {"RaidOnTheWholeDisk", "sdx", "", {"dm-0"}, {}},
      {"SwapAreaOnAPartition", nullptr, "/dev/sdx2 partition 1024 0 -2\n", {}, {"sdx2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Write("proc/self/mountinfo", MountLine("8:113", "/media/card"));
    if (c.holder_dir) Holder(c.holder_dir, "dm-0");
    Write("proc/swaps", std::string("Filename Type Size Used Priority\n") + c.swaps);
    const DiskUse use = Use();
    ASSERT_EQ(use.mounted.size(), 1u);
    EXPECT_EQ(use.holders, c.holders);
    EXPECT_EQ(use.swap_volumes, c.swap_volumes);
    EXPECT_FALSE(OnlyOwnVolumesMounted(use)) << "only the card's own mounts may be let go of";
  }
}

TEST_F(DiskUseTree, NothingMountedIsNotMountedOnly) {
  const DiskUse use = Use();
  EXPECT_TRUE(use.mounted.empty());
  EXPECT_FALSE(use.held_by_other_program) << "a node that cannot be opened tells nothing";
  EXPECT_FALSE(OnlyOwnVolumesMounted(use));
  DiskUse other;
  other.mounted.push_back({"sdx1", "/media/card"});
  other.held_by_other_program = true;
  EXPECT_FALSE(OnlyOwnVolumesMounted(other));
}

TEST(ProcessMaps, DeviceIsFoundInTheHexadecimalDeviceField) {
  const std::string maps =
      "5581c000-5581d000 r-xp 00000000 08:71 1234 /media/card/tool\n"
      "7f00-7f01 rw-p 00000000 00:00 0 \n"
      "7f02-7f03 r--p 00000000 fd:00 99 /usr/lib/libc.so.6\n";
  EXPECT_TRUE(MapsMentionDevice(maps, 8, 0x71));
  EXPECT_TRUE(MapsMentionDevice(maps, 253, 0));
  EXPECT_FALSE(MapsMentionDevice(maps, 8, 71)) << "the field is hexadecimal";
  EXPECT_FALSE(MapsMentionDevice(maps, 0, 0)) << "anonymous memory is no file";
  EXPECT_FALSE(MapsMentionDevice("garbage\n7f 08:71\n", 8, 0x71));
}

// Processes whose current directory, open file or mapped file lies on the device are named
// with their pid; one that only has a directory elsewhere is not.
TEST(ProcessesUsingDevice, CurrentDirectoryOpenFileAndMapsAreFound) {
  const fs::path root = fs::temp_directory_path() / ("orvane-proc-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path volume = root / "volume";
  fs::create_directories(volume);
  std::ofstream(volume / "open.txt") << "x";
  struct stat st;
  ASSERT_EQ(::stat(volume.c_str(), &st), 0);
  const DeviceNumber device = FromDevT(st.st_dev);
  const auto process = [&](const std::string& pid, const std::string& comm) {
    fs::create_directories(root / "proc" / pid / "fd");
    std::ofstream(root / "proc" / pid / "comm") << comm << "\n";
    return root / "proc" / pid;
  };
  fs::create_directory_symlink(volume, process("1234", "bash") / "cwd");
  fs::create_symlink(volume / "open.txt", process("77", "vim") / "fd" / "3");
  char hex[32];
  std::snprintf(hex, sizeof hex, "%02x:%02x", device.major, device.minor);
  std::ofstream(process("900", "tool") / "maps")
      << "5581c000-5581d000 r-xp 00000000 " << hex << " 42 /card/tool\n";
  fs::create_symlink("/nonexistent-orvane-dir", process("5", "idle") / "cwd");
  fs::create_directories(root / "proc" / "self-not-a-pid");

  const std::vector<VolumeUser> users = ProcessesUsingDevice((root / "proc").string(), device);
  fs::remove_all(root);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].program, "vim");
  EXPECT_EQ(users[0].pid, 77);
  EXPECT_EQ(users[1].program, "tool");
  EXPECT_EQ(users[1].pid, 900);
  EXPECT_EQ(users[2].program, "bash");
  EXPECT_EQ(users[2].pid, 1234);
}

}  // namespace
}  // namespace orvane
