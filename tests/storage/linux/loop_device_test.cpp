// Risk: on real block devices, listing or writing the wrong disk (the system's, or one
// chosen by a stale number), writing a card that is still mounted, an image that differs
// from the card, or a partition table that survives its deletion, or an image of a mostly
// empty card that fills the host's disk. Runs on loop devices.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/backup_steps.h"
#include "commands/disk_use_text.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/drive_information.h"
#include "storage/drive_list.h"
#include "storage/linux/linux_storage.h"
#include "storage/safe_removal.h"
#include "storage/system_disks.h"
#include "tests/storage/linux/loop_card.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::LoopCard;
using testing::RunProgram;

// Each test puts a LoopCard behind a loop device, looks up the number the storage gives that
// device, and then drives LinuxStorage directly or through the backup, recovery and removal
// commands. Results are checked by a second route where there is one: plain reads of the device,
// cmp, sfdisk, sysfs or the card's own mount state. The command and engine steps find their
// storage through the global SetStorage, so a test that uses them resets the transfer state,
// points the global at storage_ and clears it before the fixture goes. Device handles must be let
// go before the card is taken down, because an open or locked handle keeps the loop device busy.
constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kCardSize = 64 * MiB;
// Partition 1 takes 16 MiB with type c (FAT32), partition 2 the rest of the card with type 83
// (Linux).
const char kDosLayout[] = "label: dos\n,16M,c\n,,83\n";
// The same split as GPT. It matters for deletion, because GPT keeps a second copy of its table at
// the end of the disk.
const char kGptLayout[] = "label: gpt\n,16M\n,,\n";

// Passed where SafelyRemoveDrive wants a way to wait between lock attempts, so the test does not
// sleep.
void NoPause(std::chrono::milliseconds) {}

// Reads through a descriptor of its own, not through the storage under test. A short read counts
// as a failure. The buffer is returned even then and may still be zeros, which AllZero would
// accept, but ADD_FAILURE has already failed the test.
std::vector<uint8_t> ReadDevice(const std::string& path, uint64_t offset, size_t size) {
  std::vector<uint8_t> data(size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::pread(fd, data.data(), size, static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(size)) {
    ADD_FAILURE() << "cannot read " << path;
  }
  if (fd >= 0) ::close(fd);
  return data;
}

bool AllZero(const std::vector<uint8_t>& data) {
  for (uint8_t b : data) {
    if (b) return false;
  }
  return true;
}

// The test cards are loop devices, so the storage must be told to include them.
LinuxStorageOptions WithLoops() {
  LinuxStorageOptions o;
  o.include_loop = true;
  return o;
}

// GoogleTest builds a new fixture for each test, so number_ starts at -1 and no card is carried
// over. card_ is declared after storage_ and is therefore destroyed before it.
class RealCard : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing::LoopDevicesUnavailable();
    if (!why.empty()) {
      // A skip on the build server would look like a pass while nothing was tested, so there a
      // missing loop device is a failure. On a developer's machine the test is skipped with the
      // reason. Either way the test body does not run.
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "CI must run the block-device tests: " << why;
      GTEST_SKIP() << why;
    }
  }

  // A DOS-partitioned card: FAT in partition 1, ext4 mounted from partition 2.
  void MakeMountedCard() {
    card_ = std::make_unique<LoopCard>(kCardSize, kDosLayout);
    ASSERT_TRUE(card_->ok()) << card_->error();
    ASSERT_TRUE(card_->Format(1, "mkfs.vfat")) << card_->error();
    ASSERT_TRUE(card_->Format(2, "mkfs.ext4")) << card_->error();
    ASSERT_TRUE(card_->Mount(2, &mount_point_)) << card_->error();
    FindNumber();
  }
  // The number depends on which disks this machine has, so it is looked up from the device path
  // and never assumed. It must stay within kHighestListedDisk, or the drive table would leave the
  // card out and the listing tests would fail for the wrong reason.
  void FindNumber() {
    Status s = storage_.FindDiskByPath(card_->device(), &number_);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_LE(number_, kHighestListedDisk) << "too many disks on this machine to list the card";
  }

  LinuxStorage storage_{WithLoops()};
  std::unique_ptr<LoopCard> card_;
  std::string mount_point_;
  int number_ = -1;
};

TEST_F(RealCard, CardIsListedByPartitionNamesUnderItsNumber) {
  MakeMountedCard();
  const std::vector<DriveEntry> table = BuildDriveTable(storage_);
  std::vector<std::string> items;
  // The table also holds the machine's other disks; only the card's entries can be predicted.
  for (const DriveEntry& e : table) {
    if (e.disk_number == number_) items.push_back(DriveItemText(e));
  }
  // Each item names the volume and what the disk is: its file, size and kind.
  const std::string file = card_->backing_file().substr(card_->backing_file().rfind('/') + 1);
  // For a 64 MiB card with number 3 this is two spaces, the file name, then ", 64.00MB, loop (Disk
  // 3)". The list shows the bare file name, while DescribeDisk below gives the whole path as the
  // model.
  const std::string identity = "  " + file + ", " + FormatSizeText(kCardSize) + ", loop (Disk " +
                               std::to_string(number_) + ")";
  EXPECT_EQ(items, (std::vector<std::string>{card_->partition(1) + identity,
                                             card_->partition(2) + identity}));
  EXPECT_EQ(storage_.GetDriveType(card_->partition(1)), DriveType::Fixed);
  EXPECT_EQ(storage_.GetDriveType("nosuchdisk9"), DriveType::NoRootDir);
  DiskDescription d;
  ASSERT_TRUE(storage_.DescribeDisk(number_, &d).ok());
  EXPECT_EQ(d.device_path, card_->device());
  EXPECT_EQ(d.model, card_->backing_file());
  EXPECT_EQ(d.size, kCardSize);
  EXPECT_EQ(d.kind, DiskKind::Loop);

  PathLocation where;
  // image.bin does not exist. A path must be placed on its volume before the file is made, as for
  // the target of a new backup.
  ASSERT_TRUE(storage_.LocatePath(mount_point_ + "/image.bin", &where).ok());
  EXPECT_EQ(where.volume, card_->partition(2));
  EXPECT_EQ(where.disk_number, number_);
}

TEST_F(RealCard, SystemDiskIsNeverListedNorOpenedWhateverTheCurrentDirectory) {
  MakeMountedCard();
  const std::set<std::string> system = storage_.SystemDisks();
  struct stat root;
  ASSERT_EQ(::stat("/", &root), 0);
  // Major number 0 marks a file system without a block device of its own, such as an overlay in a
  // container. The set of system disks may then rightly be empty.
  if (major(root.st_dev) != 0) {
    EXPECT_FALSE(system.empty()) << "/ lies on a block device";
  }
  EXPECT_EQ(system.count(card_->name()), 0u);

  // The table is built anew on each call, because the answer changes with the current directory.
  // The set folds the card's two partitions into one disk name.
  auto listed_disks = [&] {
    std::set<std::string> names;
    for (const DriveEntry& e : BuildDriveTable(storage_)) {
      names.insert(storage_.DiskName(e.disk_number));
    }
    return names;
  };
  std::set<std::string> listed = listed_disks();
  EXPECT_EQ(listed.count(card_->name()), 1u) << "the card itself is listed";
  for (const std::string& disk : system) {
    EXPECT_EQ(listed.count(disk), 0u) << disk;
    // A path to a system disk finds no disk, or one that the shared rule refuses.
    int n = -1;
    // Both outcomes are accepted: the lookup may fail, or it may give a number that
    // HoldsRunningSystem then refuses.
    if (storage_.FindDiskByPath("/dev/" + disk, &n).ok()) {
      EXPECT_TRUE(HoldsRunningSystem(storage_, n)) << disk;
    }
  }
  EXPECT_FALSE(HoldsRunningSystem(storage_, number_)) << "the card is not the system's";
  // DiskName is empty past the last disk, which ends the walk over the numbers.
  for (int n = 0; !storage_.DiskName(n).empty(); ++n) {
    if (!system.count(storage_.DiskName(n))) continue;
    std::unique_ptr<DeviceHandle> disk;
    const Status s = storage_.OpenDisk(n, &disk);
    EXPECT_FALSE(s.ok()) << storage_.DiskName(n);
    // The message is compared so that a refusal for some other cause, such as missing rights, does
    // not pass for this rule.
    EXPECT_NE(s.message().find("running system"), std::string::npos) << s.message();
  }

  // Working inside the card makes the card a disk of the running system.
  const std::string before = storage_.CurrentDirectory();
  // The answers are gathered into variables and judged only after the old directory is restored.
  // While this process stands inside the mount, the file system is busy and the card could not be
  // unmounted.
  ASSERT_EQ(::chdir(mount_point_.c_str()), 0);
  listed = listed_disks();
  const bool card_is_system = HoldsRunningSystem(storage_, number_);
  std::unique_ptr<DeviceHandle> disk;
  const bool opened = storage_.OpenDisk(number_, &disk).ok();
  disk.reset();
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(listed.count(card_->name()), 0u);
  EXPECT_TRUE(card_is_system);
  EXPECT_FALSE(opened);
}

TEST_F(RealCard, LockIsRefusedWhileMountedAndTakenAfterDismount) {
  MakeMountedCard();
  std::unique_ptr<DeviceHandle> volume, disk;
  // Opening is allowed while the partition is mounted; it is Lock that refuses. The handles opened
  // here stay in use across the dismount, so no second open is needed.
  ASSERT_TRUE(storage_.OpenVolume(card_->partition(2), Access::ReadWrite, &volume).ok());
  ASSERT_TRUE(storage_.OpenDisk(number_, &disk).ok());
  EXPECT_FALSE(volume->Lock().ok());
  EXPECT_FALSE(disk->Lock().ok()) << "a mounted partition keeps the disk from being locked";

  Status s = volume->Dismount();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(card_->IsMounted(2));
  ASSERT_TRUE(volume->Lock().ok());
  // The recovery's order: the volume first, then its disk, both held by this program.
  s = disk->Lock();
  ASSERT_TRUE(s.ok()) << s.message();
  const std::string node = "/dev/" + card_->partition(2);
  EXPECT_NE(::mount(node.c_str(), mount_point_.c_str(), "ext4", 0, nullptr), 0)
      << "nobody mounts a locked card";
  // Released in the reverse of the order in which they were taken, the disk before its volume.
  ASSERT_TRUE(disk->Unlock().ok());
  ASSERT_TRUE(volume->Unlock().ok());
  EXPECT_FALSE(volume->Unlock().ok()) << "unlocking twice is an error";
}

// A card the desktop mounted is measured (the commands let go of its volumes); one that
// another program also holds is "in use", and the box says so.
TEST_F(RealCard, MountedCardIsMeasuredUnlessAnotherProgramHoldsIt) {
  MakeMountedCard();
  const DriveEntry entry{number_, card_->partition(2)};
  DriveMeasurement m = MeasureDrive(storage_, &entry);
  ASSERT_EQ(m.outcome, MeasureOutcome::Measured) << m.error.message();
  EXPECT_EQ(m.size, kCardSize);
  // Asked after the measurement: partition 2 is mounted at the same place as before, so measuring
  // has not cost the user the mount.
  DiskUse use;
  ASSERT_TRUE(storage_.FindDiskUse(number_, &use).ok());
  ASSERT_EQ(use.mounted.size(), 1u);
  EXPECT_EQ(use.mounted[0].volume, card_->partition(2));
  EXPECT_EQ(use.mounted[0].mount_point, mount_point_);
  EXPECT_TRUE(OnlyOwnVolumesMounted(use));

  // Another holder of the unmounted first partition (an exclusive open, as a partitioning
  // or imaging program takes it).
  const std::string first = "/dev/" + card_->partition(1);
  // On a block device O_EXCL without O_CREAT claims the device, and the open fails while it is
  // mounted or claimed by another. That is why the unmounted partition 1 is used. A claim on a
  // partition also keeps others from claiming the whole disk.
  const int held = ::open(first.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  ASSERT_GE(held, 0) << first;
  m = MeasureDrive(storage_, &entry);
  // A command would unmount the card and still not get it: refused with nothing unmounted.
  ResetTransferState();
  SetStorage(&storage_);
  // Called while the claim is still open, as was the second measurement; both results are checked
  // after it is closed.
  const StepResult release =
      ReleaseCardVolumes(number_, {card_->partition(1), card_->partition(2)}, IDS_RECOVERY_FAILED);
  SetStorage(nullptr);
  ::close(held);
  EXPECT_EQ(m.outcome, MeasureOutcome::LockRefused);
  EXPECT_TRUE(m.use.held_by_other_program);
  SetLanguage(Language::English);
  EXPECT_EQ(DriveInUseText(m.use),
            LoadText(IDS_DRIVE_IN_USE) + "\n\n" + LoadText(IDS_HELD_BY_OTHER_PROGRAM));
  EXPECT_EQ(release.failure, StepFailure::InUse);
  EXPECT_EQ(release.text,
            LoadText(IDS_RECOVERY_FAILED) + "\n\n" + LoadText(IDS_HELD_BY_OTHER_PROGRAM));
  EXPECT_TRUE(card_->IsMounted(2)) << "nothing is unmounted for a card that stays in use";

  std::unique_ptr<DeviceHandle> volume;
  ASSERT_TRUE(storage_.OpenVolume(card_->partition(2), Access::ReadWrite, &volume).ok());
  ASSERT_TRUE(volume->Dismount().ok());
  // The handle is dropped before measuring, so this program does not itself hold the volume.
  volume.reset();
  m = MeasureDrive(storage_, &entry);
  ASSERT_EQ(m.outcome, MeasureOutcome::Measured) << m.error.message();
  EXPECT_EQ(m.size, kCardSize);
  // 64 MiB is 67108864 bytes, and divided by 1048576 that gives 64.00.
  EXPECT_EQ(FormatSizeText(m.size), "64.00MB");
}

// A program working in the card's second volume: both commands refuse before the first
// volume is unmounted, naming the busy volume, where it is mounted and the program; once
// the program is gone the backup lets go of both volumes and takes the disk.
TEST_F(RealCard, BusyVolumeStopsBothCommandsBeforeAnyVolumeIsUnmounted) {
  MakeMountedCard();
  std::string first_mount;
  // MakeMountedCard put FAT here, but Mount expects ext4, so partition 1 is formatted again before
  // it is mounted.
  ASSERT_TRUE(card_->Format(1, "mkfs.ext4")) << card_->error();
  ASSERT_TRUE(card_->Mount(1, &first_mount)) << card_->error();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t worker = ::fork();
  ASSERT_GE(worker, 0);
  // The child makes plain system calls only and never returns into the test. It leaves by _exit or
  // by the kill below, so it runs no destructors and does not take down the card it shares with
  // the parent. pause sits in a loop because it returns after a handled signal.
  if (worker == 0) {
    const char byte = ::chdir(mount_point_.c_str()) == 0 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so if the child dies early this read sees the end of
  // the pipe and does not wait for ever.
  const bool working = ::read(ready[0], &byte, 1) == 1 && byte == 'y';  // the child is in place
  ::close(ready[0]);
  // The child was forked without an exec and so bears this test program's name, which the kernel
  // cuts to 15 characters. Reading it back gives the very text the message should contain.
  std::ifstream comm("/proc/" + std::to_string(worker) + "/comm");
  std::string program;
  std::getline(comm, program);

  ResetTransferState();
  SetStorage(&storage_);
  SetLanguage(Language::English);
  const std::vector<std::string> volumes = {card_->partition(1), card_->partition(2)};
  const std::string reason = card_->partition(2) + " (mounted at " + mount_point_ +
                             ") is in use by " + program + " (pid " + std::to_string(worker) + ").";
  // The mount state is noted after each command, so a volume unmounted by the first is not blamed
  // on the second. Nothing is asserted until the child has been killed and reaped, because a
  // failed ASSERT would return and leave it running inside the mount.
  const StepResult recovery = ReleaseCardVolumes(number_, volumes, IDS_RECOVERY_FAILED);
  const bool both_mounted_after_recovery = card_->IsMounted(1) && card_->IsMounted(2);
  const StepResult backup = TakeDiskForBackup(number_, volumes);
  const bool both_mounted_after_backup = card_->IsMounted(1) && card_->IsMounted(2);
  const bool disk_taken = static_cast<bool>(DiskHandle);
  ::kill(worker, SIGKILL);
  ::waitpid(worker, nullptr, 0);

  ASSERT_TRUE(working);
  EXPECT_EQ(recovery.failure, StepFailure::InUse);
  EXPECT_EQ(recovery.text, LoadText(IDS_RECOVERY_FAILED) + "\n\n" + reason);
  EXPECT_TRUE(both_mounted_after_recovery) << "no volume may be unmounted before all are judged";
  EXPECT_EQ(backup.failure, StepFailure::InUse);
  EXPECT_EQ(backup.text, LoadText(IDS_DRIVE_IN_USE) + "\n\n" + reason);
  EXPECT_TRUE(both_mounted_after_backup);
  EXPECT_FALSE(disk_taken);
  EXPECT_FALSE(VolumeHandle);

  // The same call with the same volumes now succeeds, so the working program was the only
  // obstacle.
  const StepResult taken = TakeDiskForBackup(number_, volumes);
  EXPECT_TRUE(taken.ok()) << taken.text;
  EXPECT_TRUE(DiskHandle);
  EXPECT_FALSE(card_->IsMounted(1));
  EXPECT_FALSE(card_->IsMounted(2));
  // Volumes and disk are let go before the storage is cleared and the card is taken down.
  ReleaseHeldVolumes();
  DiskHandle.reset();
  ResetTransferState();
  SetStorage(nullptr);
}

TEST_F(RealCard, RawBackupAndRecoveryThroughTheEngineAreByteExact) {
  MakeMountedCard();
  std::unique_ptr<DeviceHandle> volume;
  // The file system must be off the card before its device is overwritten; a mounted ext4 could
  // write its own blocks over the pattern later and spoil the comparison.
  ASSERT_TRUE(storage_.OpenVolume(card_->partition(2), Access::ReadWrite, &volume).ok());
  ASSERT_TRUE(volume->Dismount().ok());
  volume.reset();
  {
    // The pattern covers the partition table and both file systems too, so the backup must copy
    // bytes without relying on any layout.
    const auto pattern = testing::PatternBytes(kCardSize, 11);
    const int fd = ::open(card_->device().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, pattern.data(), pattern.size(), 0),
              static_cast<ssize_t>(pattern.size()));
    // The writes go through the page cache; fsync puts them on the device before the engine reads
    // it.
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  ResetTransferState();
  SetStorage(&storage_);
  const std::string image = card_->folder() + "/backup.bin";
  testing::Outcome outcome =
      testing::RunBackup(number_, image, false, CardKindSd, StartupModeAll, 0, true);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  // cmp gives 0 only when contents and lengths both agree, so an image that is too short or too
  // long fails as well.
  EXPECT_EQ(RunProgram({"cmp", image, card_->device()}), 0);

  const std::string source = card_->folder() + "/recover.bin";
  {
    // A different seed from the one on the card, so a recovery that wrote nothing could not pass.
    // The temporary stream below closes at the end of its statement, which flushes the file before
    // the recovery opens it.
    const auto other = testing::PatternBytes(kCardSize, 29);
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  }
  outcome = testing::RunRecovery(number_, source, false, CardKindSd, StartupModeAll, 0, true);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(RunProgram({"cmp", source, card_->device()}), 0);
  ResetTransferState();
  SetStorage(nullptr);
}

// A mostly empty 4 GiB card: the raw image keeps holes for its zero blocks, takes little
// of the host's disk, and still equals the card byte for byte, to its last byte.
TEST_F(RealCard, RawBackupOfAMostlyEmptyCardLeavesHolesAndEqualsTheCard) {
  // 4096 MiB is 4294967296 bytes, one more than 32 bits can hold, so a size cut to 32 bits would
  // come out as 0.
  constexpr uint64_t kLargeCard = 4096 * MiB;
  card_ = std::make_unique<LoopCard>(kLargeCard, "label: dos\n,16M,c\n");
  ASSERT_TRUE(card_->ok()) << card_->error();
  FindNumber();
  {
    // The last 4096 bytes, from offset 4294963200, are not zero. The image must therefore end in
    // real data after a long run of holes, and a lost tail would show.
    const auto end = testing::PatternBytes(4096, 17);
    const int fd = ::open(card_->device().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, end.data(), end.size(), static_cast<off_t>(kLargeCard - end.size())),
              static_cast<ssize_t>(end.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  ResetTransferState();
  SetStorage(&storage_);
  const std::string image = card_->folder() + "/backup.bin";
  const testing::Outcome outcome =
      testing::RunBackup(number_, image, false, CardKindSd, StartupModeAll, 0, true);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kLargeCard);
  // st_size is the length a reader sees, st_blocks the space taken, in units of 512 bytes. A full
  // copy would need 8388608 blocks; the limit of 32 MiB is 65536.
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 32 * MiB);
  EXPECT_EQ(RunProgram({"cmp", image, card_->device()}), 0);
  ResetTransferState();
  SetStorage(nullptr);
}

TEST_F(RealCard, DeletedLayoutLeavesNeitherGptCopyNorPartitions) {
  card_ = std::make_unique<LoopCard>(kCardSize, kGptLayout);
  ASSERT_TRUE(card_->ok()) << card_->error();
  FindNumber();
  // Reads the 8 bytes where a GPT header keeps its signature.
  const auto header = [&](uint64_t offset) {
    const auto bytes = ReadDevice(card_->device(), offset, 8);
    return std::string(bytes.begin(), bytes.end());
  };
  // The first header lies in sector 1, its copy in the last sector, at 67108352 on this card. Both
  // must be there beforehand, or the deletion would have nothing to prove.
  ASSERT_EQ(header(512), "EFI PART");
  ASSERT_EQ(header(kCardSize - 512), "EFI PART");

  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(storage_.OpenDisk(number_, &disk).ok());
  ASSERT_TRUE(disk->Lock().ok());
  const Status s = disk->DeleteDriveLayout();
  ASSERT_TRUE(s.ok()) << s.message();
  disk.reset();

  // At the start 34 sectors are the protective MBR, the header and 32 sectors of entries (128
  // entries of 128 bytes). At the end it is 33, since the MBR has no copy there.
  EXPECT_TRUE(AllZero(ReadDevice(card_->device(), 0, 34 * 512)));
  EXPECT_TRUE(AllZero(ReadDevice(card_->device(), kCardSize - 33 * 512, 33 * 512)));
  EXPECT_FALSE(std::ifstream("/sys/class/block/" + card_->partition(1) + "/dev").good())
      << "the kernel dropped the partitions";
  std::string dump;
  // The exit status is left aside, as sfdisk may report an error for a disk without a table. What
  // counts is that its output names no first partition.
  RunProgram({"sfdisk", "--dump", card_->device()}, "", &dump);
  EXPECT_EQ(dump.find(card_->device() + "p1"), std::string::npos) << dump;
}

TEST_F(RealCard, SafeRemovalUnmountsAnIdleVolumeAndLeavesABusyOne) {
  MakeMountedCard();
  {
    // A program working in the file system keeps it mounted.
    const int busy = ::open((mount_point_ + "/open.txt").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(busy, 0);
    std::ostringstream out;
    int pauses = 0;
    // The call returns true here as well as for the idle volume, so the result is judged by the
    // text, which stays empty, and by the mount. The counted pauses show that it kept trying up to
    // kLockAttempts.
    EXPECT_TRUE(SafelyRemoveDrive(storage_, card_->partition(2), out,
                                  [&pauses](std::chrono::milliseconds) { ++pauses; }));
    ::close(busy);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(pauses, kLockAttempts);
    EXPECT_TRUE(card_->IsMounted(2));
  }
  std::ostringstream out;
  EXPECT_TRUE(SafelyRemoveDrive(storage_, card_->partition(2), out, NoPause));
  // A loop device has no medium to eject, as a card seen as a fixed disk.
  EXPECT_EQ(out.str(), "Media in Drive " + card_->partition(2) + " can be safely removed.\n");
  EXPECT_FALSE(card_->IsMounted(2));
}

TEST_F(RealCard, ImageFileIsNeverADeviceNode) {
  card_ = std::make_unique<LoopCard>(kCardSize, kDosLayout);
  ASSERT_TRUE(card_->ok()) << card_->error();
  // The first sector holds the partition table, so comparing it afterwards shows whether a refused
  // open wrote to the card.
  const auto before = ReadDevice(card_->device(), 0, 512);
  std::unique_ptr<ByteStream> file;
  EXPECT_FALSE(storage_.OpenImageFile(card_->device(), FileMode::CreateNew, &file).ok());
  EXPECT_FALSE(storage_.OpenImageFile(card_->device(), FileMode::OpenExistingRead, &file).ok());
  EXPECT_EQ(ReadDevice(card_->device(), 0, 512), before);
  int n = -1;
  EXPECT_FALSE(storage_.FindDiskByPath("/dev/" + card_->partition(1), &n).ok())
      << "a partition is not a disk";
}

TEST_F(RealCard, WithoutRootRightsDisksAreRefusedWithTheReason) {
  card_ = std::make_unique<LoopCard>(kCardSize, kDosLayout);
  ASSERT_TRUE(card_->ok()) << card_->error();
  FindNumber();
  // The rights are dropped in a child, so the parent keeps the root rights it needs to take the
  // card down.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // GoogleTest failures in the child would not reach the parent, so each check sets one bit of
    // the exit status: 5, for example, means the first and third checks failed. The bits reach 7
    // at most, so 10 stands apart as a failed seteuid.
    int code = 0;
    if (::seteuid(65534) != 0) ::_exit(10);
    // Built after the change of user, so nothing it learns at construction comes from root rights.
    LinuxStorage user(WithLoops());
    const std::string reason = "root rights are needed to open disks";
    if (user.CheckDiskAccess().ok()) code |= 1;
    if (user.CheckDiskAccess().message() != reason) code |= 2;
    std::unique_ptr<DeviceHandle> disk;
    if (user.OpenDisk(number_, &disk).message() != reason) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only when the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvane
