// Risk: missing a disk under the running system (a partition, a device-mapper or RAID
// member, a loop file, an overlay's directories) and so offering that disk for writing;
// taking the computer's own disk for a card reader. Checked on a hand-made sysfs tree.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "storage/linux/block_topology.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Builds a small sysfs tree in the temporary folder and asks BlockTopology which whole disks lie
// under a device and what kind of disk each one is. The fixture writes the device folders and
// links them by name and by number, and slaves entries and a loop's backing file tie stacked
// devices to what is below them. Paths of files become device numbers through FakeDevOfPath, which
// reads a static map shared by the tests, so SetUp has to fill it before a lookup.
std::map<std::string, dev_t>& PathDevices() {
  static std::map<std::string, dev_t> devices;
  return devices;
}

// Takes the place of a real file lookup. 0 means that no device is known for the path, as for
// /nowhere and /work in the overlay test.
dev_t FakeDevOfPath(const std::string& path) {
  auto it = PathDevices().find(path);
  return it == PathDevices().end() ? 0 : it->second;
}

class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time apart, and the removal below clears what an
    // aborted run with the same id may have left.
    root_ = fs::temp_directory_path() / ("orvane-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    Device("pci/block/sda", "8:0", true);
    Device("pci/block/sda/sda1", "8:1", false, true);
    Device("pci/block/sda/sda2", "8:2", false, true);
    Device("pci/block/sdb", "8:16", true);
    Device("pci/block/sdb/sdb1", "8:17", false, true);
    Device("pci/block/sdc", "8:32", true);
    Device("pci/block/sdc/sdc1", "8:33", false, true);
    // Stacked devices from here on: dm-0 lies on sda2, md0 on sdb1 and sdc1, and loop0 on a file.
    Device("virtual/block/dm-0", "253:0");
    Slave("virtual/block/dm-0", "sda2");
    Device("virtual/block/md0", "9:0");
    Slave("virtual/block/md0", "sdb1");
    Slave("virtual/block/md0", "sdc1");
    Device("virtual/block/loop0", "7:0");
    // The line ends with a newline, as sysfs writes it, which must be cut off before the path can
    // match its key in the map.
    Write("devices/virtual/block/loop0/loop/backing_file", "/images/card.img\n");
    // Replaces the whole map, so nothing from an earlier test remains. It puts the card image on
    // 8:33, which is sdc1, and /upper on 253:0, which is dm-0.
    PathDevices() = {{"/images/card.img", makedev(8, 33)}, {"/upper", makedev(253, 0)}};
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  // Creates one device folder below devices. The last part of rel becomes the device's name, and a
  // partition's folder sits inside that of its disk. hardware adds the device entry that Facts
  // reports as has_device_link; partition adds the file that marks a partition.
  void Device(const std::string& rel, const std::string& dev, bool hardware = false,
              bool partition = false) {
    const std::string dir = "devices/" + rel;
    Write(dir + "/dev", dev + "\n");
    if (partition) Write(dir + "/partition", "1\n");
    if (hardware) fs::create_directories(root_ / dir / "device");
    const std::string name = fs::path(rel).filename();
    fs::create_directories(root_ / "class/block");
    fs::create_directories(root_ / "dev/block");
    // Both links lead to the same folder, so that sda1 can be found by its name and by its number
    // 8:1.
    fs::create_directory_symlink(root_ / dir, root_ / "class/block" / name);
    fs::create_directory_symlink(root_ / dir, root_ / "dev/block" / dev);
  }
  void Slave(const std::string& rel, const std::string& slave) {
    // An empty file is enough here, because the member is found by the entry's name.
    Write("devices/" + rel + "/slaves/" + slave, "");
  }
  std::set<std::string> DisksUnder(uint32_t major, uint32_t minor,
                                   const std::vector<MountEntry>& mounts = {}) {
    std::set<std::string> disks;
    BlockTopology(root_.string())
        .CollectDisksUnderDevice(DeviceNumber{major, minor}, FakeDevOfPath, mounts, &disks);
    return disks;
  }

  fs::path root_;
};

TEST_F(FakeSysfs, DisksPartitionsAndNamesInKernelOrder) {
  BlockTopology t(root_.string());
  // Partitions are left out, while stacked and loop devices count as whole disks of their own.
  EXPECT_EQ(t.WholeDisks(),
            (std::vector<std::string>{"dm-0", "loop0", "md0", "sda", "sdb", "sdc"}));
  EXPECT_EQ(t.Partitions("sda"), (std::vector<std::string>{"sda1", "sda2"}));
  EXPECT_EQ(t.WholeDiskOf("sda2"), "sda");
  EXPECT_EQ(t.WholeDiskOf("sdb"), "sdb");
  EXPECT_EQ(t.NameOf(DeviceNumber{8, 17}), "sdb1");
  EXPECT_TRUE(t.Facts("sdb").has_device_link);
  EXPECT_FALSE(t.Facts("md0").has_device_link);
  EXPECT_TRUE(t.Facts("loop0").loop_bound);
  EXPECT_EQ(t.WholeDiskOf("../../etc"), "") << "a name is never a path";
}

TEST_F(FakeSysfs, PartitionLeadsToItsDisk) {
  EXPECT_EQ(DisksUnder(8, 1), (std::set<std::string>{"sda"}));
}

TEST_F(FakeSysfs, DeviceMapperLeadsToTheDiskOfItsMember) {
  // dm-0 is in the result itself, and its member sda2 leads on to sda.
  EXPECT_EQ(DisksUnder(253, 0), (std::set<std::string>{"dm-0", "sda"}));
}

TEST_F(FakeSysfs, RaidLeadsToEveryMemberDisk) {
  EXPECT_EQ(DisksUnder(9, 0), (std::set<std::string>{"md0", "sdb", "sdc"}));
}

TEST_F(FakeSysfs, LoopLeadsToTheDiskHoldingItsFile) {
  // The chain is 7:0 to loop0, then its backing file, then 8:33, which is sdc1, and so to sdc.
  EXPECT_EQ(DisksUnder(7, 0), (std::set<std::string>{"loop0", "sdc"}));
}

TEST_F(FakeSysfs, OverlayRootLeadsThroughItsDirectories) {
  MountEntry overlay;
  overlay.major = 0;
  overlay.minor = 45;
  overlay.mount_point = "/";
  overlay.fs_type = "overlay";
  overlay.source = "overlay";
  overlay.super_options = "rw,lowerdir=/nowhere,upperdir=/upper,workdir=/work";
  // No block device has the number 0:45, so it is matched to the mount entry instead. From its
  // options, /upper leads to dm-0 and on to sda, while the other two directories have no known
  // device and add nothing.
  EXPECT_EQ(DisksUnder(0, 45, {overlay}), (std::set<std::string>{"dm-0", "sda"}));
  EXPECT_TRUE(DisksUnder(0, 46, {overlay}).empty()) << "another anonymous device";
}

// A card reader, an SD slot, NVMe and virtio disks and a loop device, as sysfs places them:
// only a card reader or a slot may look like a card; the computer's own disks never do.
TEST_F(FakeSysfs, DiskKindFollowsWhereTheDiskHangs) {
  Device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdd",
         "8:48", true);
  Device("pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "179:0", true);
  // This path holds both usb2 and mmc_host. The slot must win over the USB bus, so the kind is
  // SdMmc.
  Device("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/mmc_host/mmc1/mmc1:0001/block/sde",
         "8:64", true);
  Device("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "259:0", true);
  Device("pci0000:00/0000:00:04.0/virtio1/block/vda", "252:0", true);
  const std::pair<const char*, DiskKind> cases[] = {
      {"sdd", DiskKind::Usb},           {"mmcblk0", DiskKind::SdMmc},
      {"sde", DiskKind::SdMmc},         {"nvme0n1", DiskKind::Internal},
      {"vda", DiskKind::Internal},      {"sda", DiskKind::Internal},
      {"loop0", DiskKind::Loop},        {"../../etc", DiskKind::Unknown},
  };
  BlockTopology t(root_.string());
  for (const auto& [disk, kind] : cases) {
    EXPECT_EQ(t.Kind(disk), kind) << disk;
  }
}

// The folder that holds sysfs says nothing about the disks in it.
TEST(DiskKind, OnlyThePathBelowTheSysfsRootCounts) {
  // The root's own name contains usb and mmc, so a search through the full path would take this
  // ATA disk for a card.
  const fs::path root =
      fs::temp_directory_path() / ("orvane-usb-mmc-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path dir = root / "devices/pci0000:00/0000:00:17.0/ata1/host0/block/sda";
  fs::create_directories(dir / "device");
  std::ofstream(dir / "dev") << "8:0\n";
  fs::create_directories(root / "class/block");
  fs::create_directory_symlink(dir, root / "class/block/sda");
  EXPECT_EQ(BlockTopology(root.string()).Kind("sda"), DiskKind::Internal);
  fs::remove_all(root);
}

}  // namespace
}  // namespace orvane
