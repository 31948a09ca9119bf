// Risk: a failed or cancelled backup that leaves a partial image behind, a failed recovery
// that deletes the user's image or does not say that the card is incomplete, a cancel that
// waits on a stuck worker or lets go of the card under it, or an end that keeps the card
// locked.
#include <gtest/gtest.h>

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

using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

std::string Manifest(const std::string& faults = "", bool ejectable = true) {
  return "disk 1 file=card.img size=" + std::to_string(64 * MiB) + " removable=yes" +
         (ejectable ? " ejectable=yes" : "") + "\nvolume E disk=1\n" + faults;
}

// The backup command's steps as the window calls them.
void BeginBackup(SimulatedCards& cards, const std::string& image) {
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = 64 * MiB;
  ImagePath = cards.Path(image);
  ASSERT_TRUE(CreateImageFile(ImagePath).ok());
  TransferState = StateBackup;
  ASSERT_TRUE(PlanBackup().ok());
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_BACKUP_FAILED).ok());
  ASSERT_TRUE(StartBackup(false).ok());
}

TEST(OperationEnd, FailedBackupDeletesItsImageAndReleasesTheDisk) {
  SimulatedCards cards(Manifest("fault disk=1 read-error-at=" + std::to_string(40 * MiB) + "\n"));
  BeginBackup(cards, "image.bin");
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 0; }));
  const OperationEnd end = FinishBackup({});
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(end.status_text, "Read Error.");
  EXPECT_EQ(end.failure.string_id, IDS_BACKUP_FAILED);
  EXPECT_FALSE(end.failure.why.ok()) << "the worker's reason must reach the front end";
  EXPECT_FALSE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(DiskHandle);
  EXPECT_EQ(TransferState.load(), StateFinished);
}

TEST(OperationEnd, CompletedBackupKeepsItsImage) {
  SimulatedCards cards(Manifest());
  const auto data = PatternBytes(64 * MiB, 3);
  cards.WriteFile("card.img", 0, data);
  BeginBackup(cards, "image.bin");
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 0; }));
  const OperationEnd end = FinishBackup({"E"});
  EXPECT_FALSE(end.failed);
  EXPECT_EQ(end.status_text, "Reading is completed.");
  EXPECT_EQ(cards.ReadWholeFile("image.bin"), data);
}

TEST(OperationEnd, CancelledBackupLeavesNoImage) {
  SimulatedCards cards(Manifest());
  BeginBackup(cards, "image.bin");
  CancelOperation();
  EXPECT_EQ(TransferFailed.load() == 1 || BackupRemaining.load() == 0, true);
  EXPECT_FALSE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(DiskHandle);
}

TEST(OperationEnd, CancelInStepsNeverWaitsForAStuckWorkerAndEndsOnceItHasEnded) {
  SimulatedCards cards(Manifest("fault disk=1 stall-read-at=0\n"));
  BeginBackup(cards, "image.bin");
  ASSERT_TRUE(cards.WaitForStall("stalled-disk-1"));
  ASSERT_TRUE(BeginCancel());
  EXPECT_EQ(BackupRemaining.load(), 0u);
  EXPECT_TRUE(CancelEvent.IsSet());
  EXPECT_TRUE(CancelPending());
  EXPECT_FALSE(BeginCancel()) << "a second cancel of the same operation";
  EXPECT_FALSE(CancelEnded()) << "the worker is still in its transfer";
  EXPECT_TRUE(DiskHandle) << "the card was let go of under a running worker";
  cards.ReleaseStall("stalled-disk-1");
  ASSERT_TRUE(testing::WaitUntil(CancelEnded));
  EndCancel();
  EXPECT_FALSE(CancelPending());
  EXPECT_EQ(TransferState.load(), StateFinished);
  EXPECT_FALSE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(DiskHandle);
  EXPECT_TRUE(SimulatedMediumEjected(cards.storage(), 1));
}

TEST(OperationEnd, FailedRecoveryKeepsTheImageSaysTheCardIsIncompleteAndLetsGoOfIt) {
  // A card that cannot be ejected stays in place, so its volume can be taken afterwards.
  SimulatedCards cards(
      Manifest("fault disk=1 write-error-at=" + std::to_string(20 * MiB) + "\n", false));
  cards.WriteFile("image.bin", 0, PatternBytes(32 * MiB, 5));
  // The card was partitioned: a partition table, a volume from 1 MiB on.
  std::vector<uint8_t> card_start(MiB, 0);
  card_start[446] = 0x80;
  card_start[510] = 0x55;
  card_start[511] = 0xAA;
  cards.WriteFile("card.img", 0, card_start);
  cards.WriteFile("card.img", MiB, PatternBytes(8 * MiB, 6));
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = 64 * MiB;
  ImagePath = cards.Path("image.bin");
  bool compressed = true;
  ASSERT_TRUE(ExamineImage(ImagePath, &compressed).ok());
  EXPECT_FALSE(compressed);
  EXPECT_EQ(ImageSize.load(), 32 * MiB);
  ASSERT_TRUE(PlanRecovery().ok());
  ASSERT_TRUE(ReleaseCardVolumes({"E"}).ok());
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_RECOVERY_FAILED).ok());
  PrepareDiskForWriting();
  TransferState = StateRecovery;
  ASSERT_TRUE(StartRecovery(false).ok());
  ASSERT_TRUE(testing::WaitUntil([] { return RecoveryRemaining.load() == 0; }));
  const OperationEnd end = FinishRecovery({"E"});
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(end.status_text, "Write Error.");
  EXPECT_EQ(end.failure.string_id, IDS_RECOVERY_FAILED);
  EXPECT_EQ(end.failure.text,
            LoadText(IDS_RECOVERY_FAILED) + "\n\n" + LoadText(IDS_CARD_INCOMPLETE));
  EXPECT_TRUE(cards.ReadFile("card.img", 0, MiB) == std::vector<uint8_t>(MiB, 0))
      << "the failed card still carries its partition table";
  EXPECT_TRUE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(DiskHandle);
  EXPECT_FALSE(VolumeHandle);
  std::unique_ptr<DeviceHandle> volume;
  ASSERT_TRUE(cards.storage().OpenVolume("E", Access::ReadWrite, &volume).ok());
  EXPECT_TRUE(volume->Lock().ok()) << "the card's volume must not stay held";
}

}  // namespace
}  // namespace orvane
