// Risk: a volume looked up by name (to open it, to say which disk it lies on, to tell a
// card's volume from a fixed one) found where the list shows none, or missed where it shows
// one: a partition of a disk that is not offered, a whole disk that has partitions, a name
// that leaves the sysfs folder. Checked on a hand-made sysfs tree against the list itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/linux/linux_storage.h"
#include "tests/storage/linux/fake_system_tree.h"

namespace orvane {
namespace {

// Hardware disks sdx (partitions sdx1, sdx2) and sdy (none, no file system), an unbound
// loop device with a partition of its own, and dm-0 over sdx2: only sdx1 and sdx2 are
// volumes.
class VolumeLookup : public ::testing::Test, public testing::FakeSystemTree {
 protected:
  void SetUp() override {
    Make("orvane-volume-lookup");
    Device("sdx", "8:112", false, true);
    Device("sdx/sdx1", "8:113", true);
    Device("sdx/sdx2", "8:114", true);
    Device("sdy", "8:128", false, true);
    Device("loop0", "7:0", false);
    Device("loop0/loop0p1", "259:0", true);
    Device("dm-0", "253:0", false);
    Write("sys/devices/dm-0/slaves/sdx2", "");
  }
  void TearDown() override { Remove(); }
};

TEST_F(VolumeLookup, EveryNameIsAVolumeExactlyWhenTheListShowsIt) {
  LinuxStorage storage(Options());
  const std::vector<std::string> listed = storage.VolumeNames();
  ASSERT_EQ(listed, (std::vector<std::string>{"sdx1", "sdx2"}));
  for (const char* name : {"sdx1", "sdx2", "sdx", "sdy", "loop0", "loop0p1", "dm-0", "sdz1", "..",
                           "sdx/sdx1", ""}) {
    SCOPED_TRACE(name);
    const bool shown = std::find(listed.begin(), listed.end(), name) != listed.end();
    EXPECT_EQ(storage.GetDriveType(name) != DriveType::NoRootDir, shown);
    VolumeDescription description;
    EXPECT_EQ(storage.DescribeVolume(name, &description).ok(), shown);
  }
}

// One disk's volumes, as a command that names the disk asks for them: that disk's alone.
TEST_F(VolumeLookup, OneDisksVolumesAreThoseTheListGivesIt) {
  LinuxStorage storage(Options());
  ASSERT_EQ(storage.DiskName(0), "sdx");
  ASSERT_EQ(storage.DiskName(1), "sdy");
  EXPECT_EQ(storage.VolumeNamesOfDisk(0), (std::vector<std::string>{"sdx1", "sdx2"}));
  EXPECT_TRUE(storage.VolumeNamesOfDisk(1).empty());
  EXPECT_TRUE(storage.VolumeNamesOfDisk(2).empty()) << "no disk 2: loop0 is not offered";
  EXPECT_TRUE(storage.VolumeNamesOfDisk(-1).empty());
}

// A partition appears under a listed disk after the list was taken (a card's new layout):
// the lookup follows sysfs, as the list's next fill does.
TEST_F(VolumeLookup, PartitionMadeAfterTheListIsFoundUnderItsDisk) {
  LinuxStorage storage(Options());
  ASSERT_EQ(storage.VolumeNames().size(), 2u);
  Device("sdy/sdy1", "8:129", true);
  EXPECT_EQ(storage.GetDriveType("sdy1"), DriveType::Fixed);
  EXPECT_EQ(storage.VolumeNames(), (std::vector<std::string>{"sdx1", "sdx2", "sdy1"}));
}

}  // namespace
}  // namespace orvane
