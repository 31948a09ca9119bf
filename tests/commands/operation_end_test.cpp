// Risk: a failed or cancelled backup that leaves a partial image behind or destroys the
// previous image, a backup that is seen under the image's name before it is complete, two
// backups writing one image file, a partial file left without a word, a failed recovery
// that deletes the user's image or does not say that the card is incomplete, a cancel
// that waits on a stuck worker or lets go of the card under it, or an end that keeps the
// card locked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/backup_steps.h"
#include "commands/disk_steps.h"
#include "commands/operation_end.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/partial_image.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
const std::vector<uint8_t> kPreviousImage = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

std::string Manifest(const std::string& faults = "", bool ejectable = true) {
  return "disk 1 file=card.img size=" + std::to_string(64 * MiB) + " removable=yes" +
         (ejectable ? " ejectable=yes" : "") + "\nvolume E disk=1\n" + faults;
}

std::string ReadErrorAt40MiB() {
  return "fault disk=1 read-error-at=" + std::to_string(40 * MiB) + "\n";
}

// The backup command's steps as the window calls them; `paused` starts the worker paused.
void BeginBackup(SimulatedCards& cards, const std::string& image, bool paused = false) {
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = 64 * MiB;
  TransferPaused = paused ? 1 : 0;
  ImagePath = cards.Path(image);
  ASSERT_TRUE(CreateImageFile(ImagePath).ok());
  TransferState = StateBackup;
  ASSERT_TRUE(PlanBackup().ok());
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_BACKUP_FAILED).ok());
  ASSERT_TRUE(StartBackup(false).ok());
}

bool WaitFor(const std::function<bool()>& done) { return testing::WaitUntil(done); }

void AwaitCounterZero() {
  ASSERT_TRUE(WaitFor([] { return BackupRemaining.load() == 0; })) << "the worker never ended";
}

TEST(OperationEnd, FailedBackupDeletesItsImageAndReleasesTheDisk) {
  SimulatedCards cards(Manifest(ReadErrorAt40MiB()));
  BeginBackup(cards, "image.bin");
  AwaitCounterZero();
  const OperationEnd end = FinishBackup({});
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(end.status_text, "Read Error.");
  EXPECT_EQ(end.failure.string_id, IDS_BACKUP_FAILED);
  // Nothing was left to mention: the text says what failed, then the system's reason.
  EXPECT_FALSE(end.failure.why.ok()) << "the worker's reason must reach the front end";
  EXPECT_EQ(end.failure.text, LoadText(IDS_BACKUP_FAILED) + "\n\n" + end.failure.why.message() + "\n\n" +
                LoadText(IDS_NO_IMAGE_KEPT) + "\n" + LoadText(IDS_CARD_ONLY_READ));
  EXPECT_NE(end.failure.text.find("Input/output error"), std::string::npos) << end.failure.text;
  EXPECT_FALSE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
  EXPECT_FALSE(DiskHandle);
  EXPECT_FALSE(ImageHandle);
  EXPECT_EQ(TransferState.load(), StateFinished);
}

// Until the end has named it, the image exists only under its partial name: a run killed
// at any moment before leaves nothing that looks like a finished image.
TEST(OperationEnd, CompletedBackupAppearsUnderItsNameOnlyAtTheEnd) {
  SimulatedCards cards(Manifest());
  const auto data = PatternBytes(64 * MiB, 3);
  cards.WriteFile("card.img", 0, data);
  cards.WriteFile("image.bin", 0, kPreviousImage);
  BeginBackup(cards, "image.bin", /*paused=*/true);
  EXPECT_TRUE(cards.storage().FileExists(PartialImagePath(ImagePath)));
  TransferPaused = 0;
  AwaitCounterZero();
  BackupThread.Wait();
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == kPreviousImage)
      << "the image was replaced before the end";
  EXPECT_EQ(cards.FileSize("image.bin.partial"), 64 * MiB);
  const OperationEnd end = FinishBackup({"E"});
  EXPECT_FALSE(end.failed) << end.failure.text;
  EXPECT_EQ(end.status_text, "Reading is completed.");
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == data);
  EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
  EXPECT_FALSE(ImageHandle);
}

TEST(OperationEnd, CancelledBackupLeavesNoImage) {
  SimulatedCards cards(Manifest());
  BeginBackup(cards, "image.bin");
  EXPECT_EQ(CancelOperation(), "");
  EXPECT_EQ(TransferFailed.load() == 1 || BackupRemaining.load() == 0, true);
  EXPECT_FALSE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
  EXPECT_FALSE(DiskHandle);
  EXPECT_FALSE(ImageHandle);
}

// A backup that fails or is stopped deletes only what it wrote, never the image the user
// had under that name.
TEST(OperationEnd, FailedOrCancelledBackupKeepsThePreviousImage) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "failed");
    SimulatedCards cards(Manifest(cancel ? "" : ReadErrorAt40MiB()));
    cards.WriteFile("image.bin", 0, kPreviousImage);
    BeginBackup(cards, "image.bin");
    if (cancel) {
      EXPECT_EQ(CancelOperation(), "");
    } else {
      AwaitCounterZero();
      EXPECT_TRUE(FinishBackup({}).failed);
    }
    EXPECT_TRUE(cards.ReadWholeFile("image.bin") == kPreviousImage);
    EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
  }
}

// A second backup into the same image while the first runs is refused before it writes a
// byte, and the first completes unharmed (a truncation would leave zeros at its start).
TEST(OperationEnd, SecondBackupIntoTheSameImageIsRefusedWhileTheFirstRuns) {
  SimulatedCards cards(Manifest());
  const auto data = PatternBytes(64 * MiB, 9);
  cards.WriteFile("card.img", 0, data);
  BeginBackup(cards, "image.bin");
  ASSERT_TRUE(WaitFor([] { return BackupRemaining.load() < 64 * MiB; }));
  TransferPaused = 1;  // holds the first where it is while the second tries
  const ByteStream* first = ImageHandle.get();
  const StepResult second = CreateImageFile(ImagePath);
  EXPECT_EQ(second.string_id, IDS_IMAGE_IN_USE);
  EXPECT_EQ(second.failure, StepFailure::InUse);
  EXPECT_EQ(second.box, BoxKind::Failure);
  EXPECT_EQ(ImageHandle.get(), first);
  TransferPaused = 0;
  AwaitCounterZero();
  const OperationEnd end = FinishBackup({});
  ASSERT_FALSE(end.failed) << end.failure.text;
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == data);
}

// A complete image whose SHA-256 file cannot be written beside it is kept and named: the
// backup succeeded, with a warning that names the image and the file that failed.
TEST(OperationEnd, SideFileThatCannotBeWrittenIsAWarningNotAFailure) {
  SimulatedCards cards(Manifest());
  const auto data = PatternBytes(64 * MiB, 6);
  cards.WriteFile("card.img", 0, data);
  BeginBackup(cards, "image.bin", /*paused=*/true);
  // A folder under the SHA-256 file's partial name: nothing can be made there.
  ASSERT_TRUE(fs::create_directory(cards.Path("image.bin.sha256.partial")));
  TransferPaused = 0;
  AwaitCounterZero();
  const OperationEnd end = FinishBackup({});
  ASSERT_FALSE(end.failed) << end.failure.text;
  EXPECT_EQ(end.status_text, "Reading is completed.");
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == data);
  EXPECT_NE(end.warning.find(ImagePath), std::string::npos) << end.warning;
  const std::string not_written = LoadText(IDS_CHECKSUM_NOT_WRITTEN);
  EXPECT_NE(end.warning.find(not_written.substr(0, not_written.find('%'))), std::string::npos)
      << end.warning;
  EXPECT_FALSE(cards.storage().FileExists(ImagePath + ".sha256"));
}

// What a killed run left under the partial name is nobody's: the next run replaces it.
TEST(OperationEnd, PartialFileOfAKilledRunIsReplacedByTheNextRun) {
  SimulatedCards cards(Manifest());
  const auto data = PatternBytes(64 * MiB, 4);
  cards.WriteFile("card.img", 0, data);
  cards.WriteFile("image.bin.partial", 0, PatternBytes(80 * MiB, 8));
  BeginBackup(cards, "image.bin");
  AwaitCounterZero();
  const OperationEnd end = FinishBackup({});
  ASSERT_FALSE(end.failed) << end.failure.text;
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == data);
  EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
}

// A complete image that cannot take its name is a failed backup, says why, and leaves alone
// whatever holds that name.
TEST(OperationEnd, ImageThatCannotTakeItsNameIsAFailedBackup) {
  SimulatedCards cards(Manifest());
  BeginBackup(cards, "image.bin", /*paused=*/true);
  // Made while the backup runs, so the command's own check cannot see it.
  ASSERT_TRUE(fs::create_directory(cards.Path("image.bin")));
  cards.WriteFile("image.bin/kept", 0, kPreviousImage);
  TransferPaused = 0;
  AwaitCounterZero();
  const OperationEnd end = FinishBackup({});
  EXPECT_TRUE(end.failed);
  // The card was read whole: the image file failed, not the card.
  EXPECT_EQ(end.status_text, LoadText(IDS_STATUS_IMAGE_WRITE_ERROR));
  const std::string renamed = LoadText(IDS_IMAGE_NOT_RENAMED);
  EXPECT_NE(end.failure.text.find(renamed.substr(0, renamed.find('%'))), std::string::npos)
      << end.failure.text;
  EXPECT_TRUE(cards.ReadWholeFile("image.bin/kept") == kPreviousImage);
  EXPECT_FALSE(cards.storage().FileExists(PartialImagePath(ImagePath)));
}

// A partial file that cannot be deleted is named, at the end of a failure and on cancel.
TEST(OperationEnd, PartialFileThatCannotBeDeletedIsNamed) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "failed");
    SimulatedCards cards(Manifest(cancel ? "" : ReadErrorAt40MiB()));
    BeginBackup(cards, "image.bin", /*paused=*/true);
    // The worker keeps writing the moved file; a folder takes the partial name.
    fs::rename(cards.Path("image.bin.partial"), cards.Path("moved"));
    ASSERT_TRUE(fs::create_directory(cards.Path("image.bin.partial")));
    cards.WriteFile("image.bin.partial/kept", 0, kPreviousImage);
    std::string text;
    if (cancel) {
      text = CancelOperation();
    } else {
      TransferPaused = 0;
      AwaitCounterZero();
      const OperationEnd end = FinishBackup({});
      EXPECT_TRUE(end.failed);
      text = end.failure.text;
      EXPECT_EQ(text.rfind(LoadText(IDS_BACKUP_FAILED) + "\n\n", 0), 0u) << text;
    }
    const std::string left = LoadText(IDS_PARTIAL_IMAGE_LEFT);
    EXPECT_NE(text.find(left.substr(0, left.find('%'))), std::string::npos) << text;
    EXPECT_NE(text.find(PartialImagePath(ImagePath)), std::string::npos) << text;
    EXPECT_FALSE(ImageHandle);
  }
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
  ASSERT_TRUE(ReleaseCardVolumes(1, {"E"}, IDS_RECOVERY_FAILED).ok());
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_RECOVERY_FAILED).ok());
  TransferState = StateRecovery;
  ASSERT_TRUE(StartRecovery(false).ok());
  ASSERT_TRUE(WaitFor([] { return RecoveryRemaining.load() == 0; }));
  const OperationEnd end = FinishRecovery({"E"});
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(end.status_text, "Write Error.");
  EXPECT_EQ(end.failure.string_id, IDS_RECOVERY_FAILED);
  EXPECT_EQ(end.failure.text, LoadText(IDS_RECOVERY_FAILED) + "\n\n" + end.failure.why.message() +
                                  "\n\n" + LoadText(IDS_CARD_INCOMPLETE));
  EXPECT_TRUE(cards.ReadFile("card.img", 0, MiB) == std::vector<uint8_t>(MiB, 0))
      << "the failed card still carries its partition table";
  EXPECT_TRUE(cards.storage().FileExists(ImagePath));
  EXPECT_FALSE(DiskHandle);
  EXPECT_FALSE(VolumeHandle);
  std::unique_ptr<DeviceHandle> volume;
  ASSERT_TRUE(cards.storage().OpenVolume("E", Access::ReadWrite, &volume).ok());
  EXPECT_TRUE(volume->Lock().ok()) << "the card's volume must not stay held";
}

// The notice is shown after the end has finished the operation; asked for at any other
// moment (a window redrawn, a front end that words it early) it must not end one.
TEST(OperationEnd, FinalNoticeTextLeavesTheOperationsStateAsItIs) {
  for (const uint8_t state : {StateIdle, StateBackup, StateRecovery}) {
    TransferState = state;
    StartTime = MillisecondClock();
    EXPECT_FALSE(FinalNoticeText().empty());
    EXPECT_EQ(TransferState.load(), state);
  }
  ResetTransferState();
}

}  // namespace
}  // namespace orvane
