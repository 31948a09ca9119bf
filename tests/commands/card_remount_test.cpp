// Risk: a backup of a mounted card leaves it unmounted (or ejected) although it did not
// change it, mounts it again elsewhere or with other options (a read-only mount made
// writable), calls a volume that cannot be mounted again a failed backup or says nothing
// of it; a recovery mounts again the file systems it has just overwritten.
#include "commands/card_remount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/backup_steps.h"
#include "commands/disk_steps.h"
#include "commands/operation_end.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

// A card as Linux mounts it: E read-only with its options, F read-write; G never mounted.
std::string MountedCard(const std::string& extra = "") {
  return "disk 1 file=card.img size=" + std::to_string(8 * MiB) +
         " removable=yes ejectable=yes\n"
         "volume E disk=1 fs=vfat label=BOOT mount=/media/tech/BOOT "
         "mount-options=ro,nosuid,nodev,relatime\n"
         "volume F disk=1 fs=ext4 mount=/media/tech/data " +
         extra +
         "\n"
         "volume G disk=1 fs=ext4\n";
}

struct Mount {
  std::string volume, mount_point, options;
  bool operator==(const Mount& o) const {
    return volume == o.volume && mount_point == o.mount_point && options == o.options;
  }
};

std::ostream& operator<<(std::ostream& out, const Mount& m) {
  return out << m.volume << " at " << m.mount_point << " (" << m.options << ")";
}

std::vector<Mount> MountsOfCard() {
  DiskUse use;
  EXPECT_TRUE(Storage().FindDiskUse(1, &use).ok());
  std::vector<Mount> mounts;
  for (const MountedVolume& m : use.mounted) {
    mounts.push_back({m.volume, m.mount_point, m.mount_options});
  }
  return mounts;
}

const std::vector<Mount> kAsFound = {{"E", "/media/tech/BOOT", "ro,nosuid,nodev,relatime"},
                                     {"F", "/media/tech/data", "rw"}};
const std::vector<std::string> kVolumes = {"E", "F", "G"};

class CardRemountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransferState();
    saved_language_ = CurrentLanguage();
    SetLanguage(Language::English);
  }
  void TearDown() override {
    ForgetCardMounts();
    SetLanguage(saved_language_);
    ResetTransferState();
  }

  // The backup's steps up to its start, as the window and the command line take them.
  void StartBackupOf(SimulatedCards& cards) {
    CardKind = CardKindSd;
    StartupMode = StartupModeAll;
    DriveSize = 8 * MiB;
    ImagePath = cards.Path("image.bin");
    ASSERT_TRUE(CreateImageFile(ImagePath).ok());
    TransferState = StateBackup;
    ASSERT_TRUE(PlanBackup().ok());
    const StepResult taken = TakeDiskForBackup(1, kVolumes);
    ASSERT_TRUE(taken.ok()) << taken.text;
    EXPECT_TRUE(MountsOfCard().empty()) << "the card's volumes stay mounted under the copy";
    ASSERT_TRUE(StartBackup(false).ok());
  }

  Language saved_language_ = Language::English;
};

TEST_F(CardRemountTest, BackupEndMountsTheVolumesAgainAsTheyWereAndDoesNotEject) {
  SimulatedCards cards(MountedCard());
  ASSERT_EQ(MountsOfCard(), kAsFound);
  StartBackupOf(cards);
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 0; }));
  const OperationEnd end = FinishBackup(kVolumes);
  EXPECT_FALSE(end.failed) << end.failure.text;
  EXPECT_EQ(end.warning, "");
  EXPECT_EQ(MountsOfCard(), kAsFound);
  EXPECT_EQ(SimulatedMountRequests(cards.storage(), "G"), 0) << "G was never mounted";
  EXPECT_FALSE(SimulatedMediumEjected(cards.storage(), 1))
      << "a card given back mounted must not be ejected";
  EXPECT_FALSE(CardMountsNoted());
}

TEST_F(CardRemountTest, CancelledBackupMountsTheVolumesAgain) {
  SimulatedCards cards(MountedCard() + "fault disk=1 read-delay-ms=200\n");
  StartBackupOf(cards);
  const std::string left = CancelOperation();
  EXPECT_EQ(left, "");
  EXPECT_EQ(MountsOfCard(), kAsFound);
  EXPECT_FALSE(SimulatedMediumEjected(cards.storage(), 1));
}

TEST_F(CardRemountTest, AVolumeThatCannotBeMountedAgainIsAWarningNotAFailure) {
  SimulatedCards cards(MountedCard("mount-fails=yes"));
  StartBackupOf(cards);
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 0; }));
  const OperationEnd end = FinishBackup(kVolumes);
  EXPECT_FALSE(end.failed) << end.failure.text;
  EXPECT_TRUE(cards.storage().FileExists(ImagePath)) << "the image of a good backup is kept";
  EXPECT_EQ(end.warning.rfind("The volume F could not be mounted again at /media/tech/data: ", 0),
            0u)
      << end.warning;
  EXPECT_EQ(MountsOfCard(), std::vector<Mount>{kAsFound[0]}) << "E is mounted again still";
}

TEST_F(CardRemountTest, BackupRefusedAfterTheReleaseBeganMountsTheVolumesAgainAtOnce) {
  // F is not among the volumes let go of and keeps the disk's lock refused: E, unmounted
  // first, must not stay unmounted when the step refuses.
  SimulatedCards cards(MountedCard());
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = 8 * MiB;
  TransferState = StateBackup;
  ASSERT_TRUE(PlanBackup().ok());
  const StepResult taken = TakeDiskForBackup(1, {"E"});
  EXPECT_FALSE(taken.ok());
  EXPECT_EQ(taken.string_id, IDS_DRIVE_IN_USE);
  EXPECT_EQ(MountsOfCard(), kAsFound);
  EXPECT_EQ(SimulatedMountRequests(cards.storage(), "E"), 1);
  EXPECT_EQ(SimulatedMountRequests(cards.storage(), "F"), 0) << "F was never let go of";
  EXPECT_FALSE(CardMountsNoted());
  EXPECT_FALSE(DiskHandle);
}

TEST_F(CardRemountTest, RecoveryLeavesTheOverwrittenVolumesUnmounted) {
  SimulatedCards cards(MountedCard());
  cards.WriteFile("image.bin", 0, testing::PatternBytes(MiB, 3));
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = 8 * MiB;
  ImagePath = cards.Path("image.bin");
  bool compressed = true;
  ASSERT_TRUE(ExamineImage(ImagePath, &compressed).ok());
  ASSERT_TRUE(PlanRecovery().ok());
  ASSERT_TRUE(ReleaseCardVolumes(1, kVolumes, IDS_RECOVERY_FAILED).ok());
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_RECOVERY_FAILED).ok());
  TransferState = StateRecovery;
  ASSERT_TRUE(StartRecovery(false).ok());
  ASSERT_TRUE(testing::WaitUntil([] { return RecoveryRemaining.load() == 0; }));
  const OperationEnd end = FinishRecovery(kVolumes);
  EXPECT_FALSE(end.failed) << end.failure.text;
  EXPECT_TRUE(MountsOfCard().empty());
  for (const std::string& volume : kVolumes) {
    EXPECT_EQ(SimulatedMountRequests(cards.storage(), volume), 0) << volume;
  }
}

}  // namespace
}  // namespace orvane
