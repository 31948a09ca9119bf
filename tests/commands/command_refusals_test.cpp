// Risk: a backup or recovery that goes on where the window must refuse it (too little
// space, a bad size, the image on the card itself, a busy card, an image another backup is
// writing), or refuses with the wrong text, box or afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "commands/backup_steps.h"
#include "commands/card_volumes.h"
#include "commands/disk_steps.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

// Disk 0 holds C:, disk 1 is a card with volume E (40 MiB free), disk 2 a card held by
// another program, disk 3 a card whose volume F is held.
const char* const kManifest =
    "current-directory C:\\Work\n"
    "disk 0 file=system.img size=8388608\n"
    "volume C disk=0 type=fixed\n"
    "disk 1 file=card.img size=33554432 removable=yes\n"
    "volume E disk=1 free=33554432\n"
    "disk 2 file=held.img size=33554432 held=yes\n"
    "disk 3 file=third.img size=33554432\n"
    "volume F disk=3 held=yes\n";

struct RefusalCase {
  const char* name;
  std::function<StepResult(SimulatedCards&)> step;
  int id;
  BoxKind box;
  bool busy;
  StepFailure failure;
};

void Inputs(uint8_t card, uint32_t mode, uint64_t size, uint64_t drive) {
  CardKind = card;
  StartupMode = mode;
  StartupSize = size;
  DriveSize = drive;
}

const RefusalCase kRefusals[] = {
    {"FreeSpaceEqualToDriveIsNotEnough",
     [](SimulatedCards&) {
       DriveSize = 32 * MiB;  // E: has exactly that much free
       return CheckFreeSpace("E:\\image.bin");
     },
     IDS_INSUFFICIENT_SPACE, BoxKind::Failure, false, StepFailure::Refused},
    {"ImageInMissingFolderCannotBeCreated",
     [](SimulatedCards& cards) { return CreateImageFile(cards.Path("no/such/dir/image.bin")); },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed},
    {"EmptyImageNameCannotBeCreated", [](SimulatedCards&) { return CreateImageFile(""); },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed},
    {"ImageAnotherBackupIsWritingIsRefusedUntouched",
     [](SimulatedCards& cards) {
       // The other backup holds the partial file, as a second process would.
       std::unique_ptr<DeviceHandle> other;
       const Status held = cards.storage().OpenImageFile(cards.Path("image.bin.partial"),
                                                         FileMode::CreateLocked, &other);
       EXPECT_TRUE(held.ok()) << held.message();
       uint32_t written = 0;
       EXPECT_TRUE(other->Write("other", 5, &written).ok());
       const StepResult result = CreateImageFile(cards.Path("image.bin"));
       EXPECT_EQ(cards.FileSize("image.bin.partial"), 5u) << "the other backup's file was emptied";
       EXPECT_FALSE(cards.storage().FileExists(cards.Path("image.bin")));
       return result;
     },
     IDS_IMAGE_IN_USE, BoxKind::Failure, false, StepFailure::InUse},
    {"ImageNameHeldByAFolderIsRefusedBeforeTheCopy",
     [](SimulatedCards& cards) {
       std::filesystem::create_directory(cards.Path("folder.bin"));
       const StepResult result = CreateImageFile(cards.Path("folder.bin"));
       EXPECT_FALSE(cards.storage().FileExists(cards.Path("folder.bin.partial")));
       return result;
     },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed},
    {"BackupSizeNotSectorMultiple",
     [](SimulatedCards&) {
       Inputs(CardKindSd, StartupModeSize, 1000, 32 * MiB);
       return PlanBackup();
     },
     IDS_INVALID_SIZE, BoxKind::Failure, true, StepFailure::Refused},
    {"BackupOfSmallCFastCardWithoutSize",
     [](SimulatedCards&) {
       Inputs(CardKindCFast, StartupModeDefault, 0, 32 * MiB);
       return PlanBackup();
     },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, true, StepFailure::Refused},
    {"BackupSizeLargerThanDrive",
     [](SimulatedCards&) {
       Inputs(CardKindSd, StartupModeSize, 64 * MiB, 32 * MiB);
       return PlanBackup();
     },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, true, StepFailure::Refused},
    {"RecoverySizeNotSectorMultiple",
     [](SimulatedCards&) {
       Inputs(CardKindSd, StartupModeSize, 1000, 32 * MiB);
       return PlanRecovery();
     },
     IDS_INVALID_SIZE, BoxKind::Failure, true, StepFailure::Refused},
    {"RecoverySizeLargerThanDrive",
     [](SimulatedCards&) {
       Inputs(CardKindSd, StartupModeDefault, 0, 32 * MiB);  // SD default is ~972 MB
       return PlanRecovery();
     },
     IDS_RECOVERY_TOO_LARGE, BoxKind::Failure, true, StepFailure::Refused},
    {"ImageLargerThanDrive",
     [](SimulatedCards&) {
       DriveSize = 32 * MiB;
       ImageSize = 32 * MiB + 512;
       return CheckImageFitsDrive();
     },
     IDS_RECOVERY_TOO_LARGE, BoxKind::Failure, false, StepFailure::Refused},
    {"MissingImage",
     [](SimulatedCards& cards) { return CheckImageExists(cards.Path("missing.bin")); },
     IDS_FILE_NOT_FOUND, BoxKind::Failure, false, StepFailure::Refused},
    {"ImageOnTargetCardByLowerCaseLetter",
     [](SimulatedCards&) { return CheckSameDrive("e:\\backups\\card.bin", 1, {"E"}); },
     IDS_SAME_DRIVE, BoxKind::Notice, false, StepFailure::Refused},
    {"ImageOnTargetCardByHostPath",
     [](SimulatedCards& cards) {
       return CheckSameDrive(cards.Path("volumes/E/sub/../card.bin"), 1, {});
     },
     IDS_SAME_DRIVE, BoxKind::Notice, false, StepFailure::Refused},
    {"ImageOnTargetCardByRelativePath",
     [](SimulatedCards&) { return CheckSameDrive("card.bin", 0, {"C"}); },
     IDS_SAME_DRIVE, BoxKind::Notice, false, StepFailure::Refused},
    {"BackupDiskCannotBeOpened", [](SimulatedCards&) { return OpenAndLockDisk(7, IDS_BACKUP_FAILED); },
     IDS_BACKUP_FAILED, BoxKind::Failure, true, StepFailure::Failed},
    {"RecoveryDiskCannotBeOpened",
     [](SimulatedCards&) { return OpenAndLockDisk(7, IDS_RECOVERY_FAILED); }, IDS_RECOVERY_FAILED,
     BoxKind::Failure, true, StepFailure::Failed},
    {"DiskHeldByAnotherProgram",
     [](SimulatedCards&) { return OpenAndLockDisk(2, IDS_BACKUP_FAILED); }, IDS_DRIVE_IN_USE,
     BoxKind::Notice, true, StepFailure::InUse},
    {"CardVolumeCannotBeOpened", [](SimulatedCards&) { return ReleaseCardVolumes({"Q"}); },
     IDS_RECOVERY_FAILED, BoxKind::Notice, true, StepFailure::InUse},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class CommandRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CommandRefusal, StopsWithItsTextBoxAndAfterwards) {
  SetLanguage(Language::English);
  SimulatedCards cards(kManifest);
  const RefusalCase& c = GetParam();
  const StepResult result = c.step(cards);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.string_id, c.id);
  EXPECT_EQ(result.box, c.box);
  EXPECT_EQ(result.window_busy, c.busy);
  EXPECT_EQ(result.failure, c.failure);
  if (c.id != IDS_INVALID_SIZE) {
    EXPECT_EQ(result.text, LoadText(c.id));
  }
  EXPECT_FALSE(DiskHandle) << "a refused step must not leave the disk open";
  EXPECT_FALSE(ImageHandle) << "a refused step must not hold an image file";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandSteps, InvalidSizeNamesTheSizeInBothLanguages) {
  SimulatedCards cards(kManifest);
  Inputs(CardKindSd, StartupModeSize, 1000, 32 * MiB);
  SetLanguage(Language::English);
  EXPECT_EQ(PlanBackup().text, "The specified size is Invalid.\n\n(Specified size : 1000)");
  Inputs(CardKindSd, StartupModeAll, 0, 32 * MiB + 100);
  SetLanguage(Language::Japanese);
  EXPECT_NE(PlanRecovery().text.find("33554532"), std::string::npos);
  SetLanguage(Language::English);
}

TEST(CommandSteps, ImageBesideTheCardIsAccepted) {
  SimulatedCards cards(kManifest);
  EXPECT_TRUE(CheckSameDrive("C:\\Work\\card.bin", 1, {"E"}).ok());
  EXPECT_TRUE(CheckSameDrive(cards.Path("card.bin"), 1, {"E"}).ok());
}

TEST(CommandSteps, PlanFillsGeometryForTheWorker) {
  SimulatedCards cards(kManifest);
  Inputs(CardKindSd, StartupModeDefault, 0, 2000000000);
  ASSERT_TRUE(PlanBackup().ok());
  EXPECT_EQ(BackupSize.load(), 1019215872u);
  EXPECT_EQ(GapSize.load(), 980784128u);
  EXPECT_EQ(TailSize.load(), 512u);
}

TEST(CommandSteps, HeldCardVolumeIsRefusedAfterRetriesAndNothingStaysHeld) {
  SimulatedCards cards(kManifest);
  const StepResult result = ReleaseCardVolumes({"E", "F"});
  EXPECT_EQ(result.string_id, IDS_RECOVERY_FAILED);
  EXPECT_EQ(result.failure, StepFailure::InUse);
  EXPECT_FALSE(VolumeHandle);
  EXPECT_TRUE(CardVolumeHandles.empty());
  // E was let go: it can be taken again.
  EXPECT_TRUE(ReleaseCardVolumes({"E"}).ok());
  ReleaseHeldVolumes();
}

TEST(CommandSteps, LockedDiskIsReleasedForTheNextOpen) {
  SimulatedCards cards(kManifest);
  ASSERT_TRUE(OpenAndLockDisk(1, IDS_BACKUP_FAILED).ok());
  std::unique_ptr<DeviceHandle> other;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &other).ok());
  EXPECT_FALSE(other->Lock().ok()) << "the disk must be held exclusively";
}

}  // namespace
}  // namespace orvane
