// Risk: a backup or recovery that goes on where the window must refuse it (too little
// space, a bad size, the image on the card itself, a busy card, a file that is no usable
// image, the system's disk, an image another backup is writing), or refuses with the wrong
// text, box or afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "commands/backup_steps.h"
#include "commands/card_volumes.h"
#include "commands/disk_steps.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "imageformat/codec.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::SimulatedCards;

std::string LoadTextIn(Language language, int id) {
  const Language saved = CurrentLanguage();
  SetLanguage(language);
  std::string text = LoadText(id);
  SetLanguage(saved);
  return text;
}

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
  int reason = 0;  // the line under the text, when the box carries one
  const char* reason_line = nullptr;  // or that line in full, in English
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
     IDS_INSUFFICIENT_SPACE, BoxKind::Failure, false, StepFailure::Refused, 0,
     "Free space where the image file goes: 33,554,432 bytes; the card holds 33,554,432 bytes."},
    {"ImageInMissingFolderCannotBeCreated",
     [](SimulatedCards& cards) { return CreateImageFile(cards.Path("no/such/dir/image.bin")); },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed},
    {"EmptyImageNameCannotBeCreated", [](SimulatedCards&) { return CreateImageFile(""); },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed},
    {"ImageAnotherBackupIsWritingIsRefusedUntouched",
     [](SimulatedCards& cards) {
       // The other backup holds the partial file, as a second process would.
       std::unique_ptr<ByteStream> other;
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
     IDS_IMAGE_NAME_NOT_A_FILE, BoxKind::Failure, false, StepFailure::Refused},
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
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, true, StepFailure::Refused, 0,
     "The card (33,554,432 bytes) is smaller than the 15,804,137,472 bytes copied by default: "
     "start the program with MODE=ALL to copy the whole card."},
    {"BackupSizeLargerThanDrive",
     [](SimulatedCards&) {
       Inputs(CardKindSd, StartupModeSize, 64 * MiB, 32 * MiB);
       return PlanBackup();
     },
     IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, true, StepFailure::Refused, 0,
     "The size given with SIZE= (67,108,864 bytes) is larger than the card (33,554,432 bytes)."},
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
     IDS_RECOVERY_TOO_LARGE, BoxKind::Failure, true, StepFailure::Refused, 0,
     "The card (33,554,432 bytes) is smaller than the 1,019,215,872 bytes copied by default: "
     "start the program with MODE=ALL to copy the whole card."},
    {"ImageLargerThanDrive",
     [](SimulatedCards&) {
       DriveSize = 32 * MiB;
       ImageSize = 32 * MiB + 512;
       return CheckImageFitsDrive();
     },
     IDS_RECOVERY_TOO_LARGE, BoxKind::Failure, false, StepFailure::Refused, 0,
     "The image (33,554,944 bytes) is larger than the card (33,554,432 bytes)."},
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
     BoxKind::Notice, true, StepFailure::InUse, IDS_HELD_BY_OTHER_PROGRAM},
    {"SystemDiskIsRefusedRightBeforeItIsOpened",
     [](SimulatedCards&) { return OpenAndLockDisk(0, IDS_RECOVERY_FAILED); }, IDS_RECOVERY_FAILED,
     BoxKind::Failure, true, StepFailure::Refused, IDS_SYSTEM_DISK},
    {"CardVolumeCannotBeOpened",
     [](SimulatedCards&) { return ReleaseCardVolumes(1, {"Q"}, IDS_RECOVERY_FAILED); },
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
    // The step's own text first, then why: a reason line of the program's own, or the
    // system's reason for a call that failed.
    std::string reason = c.reason ? "\n\n" + LoadText(c.reason) : std::string();
    if (c.reason_line) reason = "\n\n" + std::string(c.reason_line);
    if (!result.why.ok()) {
      ASSERT_FALSE(result.why.message().empty());
      reason += "\n\n" + result.why.message();
    }
    EXPECT_EQ(result.text, LoadText(c.id) + reason);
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

// A local header with `flags`, `method`, both sizes and `data` bytes of data after it.
std::vector<uint8_t> LocalHeader(uint16_t flags, uint16_t method, uint32_t compressed,
                                 uint32_t uncompressed, size_t data, uint16_t name_length = 5) {
  std::vector<uint8_t> b;
  auto put = [&b](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(0x04034B50, 4), put(20, 2), put(flags, 2), put(method, 2), put(0, 4), put(0x12345678, 4);
  put(compressed, 4), put(uncompressed, 4), put(name_length, 2), put(0, 2);
  b.resize(b.size() + std::min<size_t>(name_length, 16) + data, 'x');
  return b;
}

struct NotUsableCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* says;  // in the reason line, in English
};

const NotUsableCase kNotUsable[] = {
    {"GzipWithUnknownFlags", {0x1F, 0x8B, 0x08, 0x20, 0, 0, 0, 0, 0, 3, 0, 0},
     "sets flags that this program does not know"},
    {"StreamedEntryWithoutDirectory", LocalHeader(8, 8, 0, 0, 100),
     "central directory, which repeats them, cannot be found"},
    {"OtherMethod", LocalHeader(0, 14, 100, 100, 100), "compressed with method 14, not deflate"},
    {"NameTooLong", LocalHeader(0, 8, 100, 100, 100, 300), "(name 300 bytes, extra field 0 bytes)"},
    {"Truncated", LocalHeader(0, 8, 1000, 5000, 400),
     "its header says 1000 bytes of compressed data follow, but the file ends after 400 of them"},
    {"InterruptedBackup", LocalHeader(0, 8, 0, 5000, 400), "the backup that made it was interrupted"},
};

void PrintTo(const NotUsableCase& c, std::ostream* out) { *out << c.name; }

class NotUsableImage : public ::testing::TestWithParam<NotUsableCase> {};

// Refused before the question: the box says the file cannot be used, the line below it
// what the file is, in the user's language; nothing is taken for an image size.
TEST_P(NotUsableImage, IsRefusedWithWhatItIsInBothLanguages) {
  const NotUsableCase& c = GetParam();
  SimulatedCards cards(kManifest);
  cards.WriteFile("image.img", 0, c.bytes);
  ImageSize = 777;
  bool compressed = true;
  SetLanguage(Language::English);
  const StepResult english = ExamineImage(cards.Path("image.img"), &compressed);
  EXPECT_FALSE(compressed);
  EXPECT_EQ(english.string_id, IDS_IMAGE_NOT_USABLE);
  EXPECT_EQ(english.box, BoxKind::Failure);
  EXPECT_FALSE(english.window_busy);
  EXPECT_EQ(english.failure, StepFailure::Refused);
  EXPECT_EQ(english.text.rfind("The file cannot be used as an image.\n\n", 0), 0u) << english.text;
  EXPECT_NE(english.text.find(c.says), std::string::npos) << english.text;
  EXPECT_EQ(ImageSize.load(), 777u);

  SetLanguage(Language::Japanese);
  const StepResult japanese = ExamineImage(cards.Path("image.img"), &compressed);
  SetLanguage(Language::English);
  EXPECT_EQ(japanese.text.rfind(LoadTextIn(Language::Japanese, IDS_IMAGE_NOT_USABLE), 0), 0u);
  EXPECT_GT(japanese.text.size(), LoadTextIn(Language::Japanese, IDS_IMAGE_NOT_USABLE).size() + 2);
  EXPECT_EQ(japanese.text.find(c.says), std::string::npos) << "the reason stayed in English";
}

INSTANTIATE_TEST_SUITE_P(Table, NotUsableImage, ::testing::ValuesIn(kNotUsable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandSteps, RawAndCompressedImagesAreExamined) {
  SimulatedCards cards(kManifest);
  cards.WriteFile("raw.img", 0, std::vector<uint8_t>(4096, 0));
  cards.WriteFile("image.zip", 0, LocalHeader(0x0800, 8, 1000, 5000, 1000));
  bool compressed = true;
  ASSERT_TRUE(ExamineImage(cards.Path("raw.img"), &compressed).ok());
  EXPECT_FALSE(compressed);
  EXPECT_EQ(ImageSize.load(), 4096u);
  ASSERT_TRUE(ExamineImage(cards.Path("image.zip"), &compressed).ok());
  EXPECT_TRUE(compressed);
  EXPECT_EQ(ImageSize.load(), 5000u);
  EXPECT_EQ(CompressedSize.load(), 1000u);
  EXPECT_EQ(CompressedOffset.load(), 35u);
}

// An image whose length shows only once it is read is planned as one that may fill the
// planned area: only a least length already past the card or the plan refuses it before
// anything is written. The same figures with a known length show what would have differed.
struct UnknownLengthCase {
  const char* name;
  uint32_t mode;
  uint64_t startup_size;
  uint64_t least;
  int unknown_refusal;  // 0: planned and started
  const char* unknown_reason;
  int known_refusal;  // the same length known before reading
};

const UnknownLengthCase kUnknownLengths[] = {
    // With a tail a known length must be exactly the plan; an unknown one may still be.
    {"ShortLeastWithTailIsPlannedAtTheFullPlan", StartupModeSize, 16 * MiB + 512, 1000, 0, nullptr,
     IDS_IMAGE_WRONG_SIZE},
    // Nothing known of its length is not an empty image.
    {"NoLeastLengthIsNotTakenForEmpty", StartupModeAll, 0, 0, 0, nullptr, IDS_IMAGE_WRONG_SIZE},
    {"LeastWithinThePlanWithoutTail", StartupModeAll, 0, 20 * MiB, 0, nullptr, 0},
    {"LeastPastThePlanIsRefusedUpFront", StartupModeSize, 16 * MiB, 16 * MiB + 512,
     IDS_RECOVERY_TOO_LARGE,
     "The image holds at least 16777728 bytes, more than the 16777216 bytes planned for this "
     "card. To write a whole-card image, start with MODE=ALL (orvane-cli: --all).",
     IDS_RECOVERY_TOO_LARGE},
    {"LeastPastTheCardIsRefusedUpFront", StartupModeAll, 0, 32 * MiB + 512, IDS_RECOVERY_TOO_LARGE,
     "The image holds at least 33,554,944 bytes, more than the card (33,554,432 bytes).",
     IDS_RECOVERY_TOO_LARGE},
};

void PrintTo(const UnknownLengthCase& c, std::ostream* out) { *out << c.name; }

// A gzip file of `size` zero bytes in stored deflate blocks: an image whose length shows only
// once it is read, which a least length past the card or plan makes the command read through.
std::vector<uint8_t> GzipOfZeros(uint64_t size) {
  std::vector<uint8_t> file = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3};
  const std::vector<uint8_t> zeros(65535, 0);
  uint32_t crc = 0;
  for (uint64_t left = size; left > 0;) {
    const uint16_t len = static_cast<uint16_t>(std::min<uint64_t>(left, zeros.size()));
    left -= len;
    file.push_back(left == 0 ? 1 : 0);  // the last block says so
    const uint16_t fields[2] = {len, static_cast<uint16_t>(~len)};
    for (uint16_t v : fields) {
      file.push_back(static_cast<uint8_t>(v));
      file.push_back(static_cast<uint8_t>(v >> 8));
    }
    file.insert(file.end(), zeros.begin(), zeros.begin() + len);
    crc = ZlibCodec().Crc32(crc, zeros.data(), len);
  }
  for (uint32_t v : {crc, static_cast<uint32_t>(size)}) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return file;
}

// The checks of the recovery command after the examination, as restore runs them.
StepResult RecoveryChecks(const ImageClass& image, const UnknownLengthCase& c) {
  KeepExaminedImage(image);
  Inputs(CardKindSd, c.mode, c.startup_size, 32 * MiB);
  StepResult step = CheckImageFitsDrive();
  if (step.ok()) step = PlanRecovery();
  if (step.ok()) step = CheckImageFitsPlan();
  return step;
}

class UnknownLength : public ::testing::TestWithParam<UnknownLengthCase> {};

TEST_P(UnknownLength, IsRefusedOnlyByItsLeastLength) {
  const UnknownLengthCase& c = GetParam();
  SetLanguage(Language::English);
  SimulatedCards cards(kManifest);
  ImageClass image;
  image.kind = ImageKind::Compressed;
  image.format = ImageFormat::Gzip;
  image.size_known = false;
  image.image_size = c.least;
  image.file_length = 5 * MiB;
  // A least length that does not fit has the image read through: it holds more than that.
  cards.WriteFile("image.gz", 0, GzipOfZeros(c.least + MiB));
  ImagePath = cards.Path("image.gz");
  const StepResult unknown = RecoveryChecks(image, c);
  EXPECT_EQ(unknown.ok() ? 0 : unknown.string_id, c.unknown_refusal) << unknown.text;
  if (c.unknown_reason) {
    EXPECT_EQ(unknown.text, LoadText(c.unknown_refusal) + "\n\n" + c.unknown_reason);
  }
  if (unknown.ok()) EXPECT_EQ(ImageSize.load(), c.least) << "the least length was not kept";

  image.size_known = true;
  const StepResult known = RecoveryChecks(image, c);
  EXPECT_EQ(known.ok() ? 0 : known.string_id, c.known_refusal) << known.text;
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownLength, ::testing::ValuesIn(kUnknownLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandSteps, QuestionNamesTheFileSizeWhereTheLengthIsUnknown) {
  SimulatedCards cards(kManifest);
  ImageClass image;
  image.kind = ImageKind::Compressed;
  image.format = ImageFormat::Xz;
  image.size_known = false;
  image.image_size = 4096;
  image.file_length = 3 * MiB;
  KeepExaminedImage(image);
  SetLanguage(Language::English);
  EXPECT_EQ(RecoveryCapacityText(),
            "3.00MB, the size of the xz file; the image's own length shows only once it has "
            "been read");
  SetLanguage(Language::Japanese);
  const std::string japanese = RecoveryCapacityText();
  SetLanguage(Language::English);
  EXPECT_NE(japanese.find("3.00MB"), std::string::npos) << japanese;
  EXPECT_EQ(japanese.find("shows only once"), std::string::npos) << japanese;
  image.size_known = true;
  KeepExaminedImage(image);
  EXPECT_EQ(RecoveryCapacityText(), FormatSizeText(4096));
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
  const StepResult result = ReleaseCardVolumes(1, {"E", "F"}, IDS_RECOVERY_FAILED);
  EXPECT_EQ(result.string_id, IDS_RECOVERY_FAILED);
  EXPECT_EQ(result.failure, StepFailure::InUse);
  EXPECT_FALSE(VolumeHandle);
  EXPECT_TRUE(CardVolumeHandles.empty());
  // E was let go: it can be taken again.
  EXPECT_TRUE(ReleaseCardVolumes(1, {"E"}, IDS_RECOVERY_FAILED).ok());
  ReleaseHeldVolumes();
}

// The disk is judged again when it is opened, through every extent of the system volume
// and with the current directory as it is then: a list filled earlier does not decide.
TEST(CommandSteps, DiskOfTheRunningSystemIsRefusedBeforeItIsOpenedOrItsVolumesTaken) {
  SetLanguage(Language::English);
  const struct {
    const char* manifest;
    int disk;
  } cases[] = {
      {"disk 0 file=s0.img size=1048576\ndisk 4 file=s4.img size=1048576\n"
       "volume C disk=0 type=fixed mirror=4\n",
       4},
      {"current-directory E:\\backups\ndisk 1 file=card.img size=1048576\nvolume E disk=1\n", 1},
  };
  for (const auto& c : cases) {
    SimulatedCards cards(c.manifest);
    const StepResult checked = CheckRunningSystemDisk(c.disk, IDS_RECOVERY_FAILED);
    EXPECT_EQ(checked.failure, StepFailure::Refused) << c.manifest;
    EXPECT_EQ(checked.text, LoadText(IDS_RECOVERY_FAILED) + "\n\n" + LoadText(IDS_SYSTEM_DISK));
    const StepResult opened = OpenAndLockDisk(c.disk, IDS_BACKUP_FAILED);
    EXPECT_EQ(opened.string_id, IDS_BACKUP_FAILED) << c.manifest;
    EXPECT_EQ(opened.failure, StepFailure::Refused) << c.manifest;
    EXPECT_FALSE(DiskHandle);
    // Nothing holds the disk: the refusal took no lock.
    std::unique_ptr<DeviceHandle> disk;
    ASSERT_TRUE(cards.storage().OpenDisk(c.disk, &disk).ok());
    EXPECT_TRUE(disk->Lock().ok());
  }
  SimulatedCards cards(kManifest);
  EXPECT_TRUE(CheckRunningSystemDisk(1, IDS_RECOVERY_FAILED).ok());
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
