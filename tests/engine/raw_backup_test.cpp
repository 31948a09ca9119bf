// Risk: a raw backup that copies the wrong bytes (chunk sequence, gap, tail), reports success
// for a failed or corrupted copy, hangs on a misbehaving disk, or moves data while paused.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::CardManifest;
using testing::ExpectedImage;
using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

// One disk layout and the image it must give. `planned` is the expected length of the whole image,
// and `tail` is how many of those bytes come from the end of the disk instead of following the
// first part.
struct SequenceCase {
  const char* name;
  uint64_t disk_size;
  uint8_t card;
  uint32_t mode;
  uint64_t size;
  uint64_t planned, tail;
  bool verify;
};

// GoogleTest finds this overload by the argument's type and prints the case name in a failure
// instead of a dump of the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

// In the SD tail cases the image is 20 MiB + 1536 bytes long: the first 20 MiB + 1024 bytes of the
// disk, then its last 512 bytes, read at 48 MiB - 512. The CFast case has no tail, so the 8 MiB
// behind its 32 MiB must not appear in the image. Whole-disk cases pass a size of 0, and the
// planned length is then the disk size.
const SequenceCase kSequences[] = {
    {"ChunkMultipleWithoutTailSkipsGapWithoutZeroRead", 40 * MiB, CardKindCFast,
     StartupModeSize, 32 * MiB, 32 * MiB, 0, true},
    {"WholeDiskEndsWithShortLastChunk", 40 * MiB + 4096, CardKindSd, StartupModeAll, 0,
     40 * MiB + 4096, 0, true},
    {"SdTailIsReadFromLastSector", 48 * MiB, CardKindSd, StartupModeSize, 20 * MiB + 1536,
     20 * MiB + 1536, 512, true},
    {"SdTailWithoutVerify", 48 * MiB, CardKindSd, StartupModeSize, 20 * MiB + 1536,
     20 * MiB + 1536, 512, false},
};

class RawBackupSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(RawBackupSequence, ImageHoldsFirstPartThenTail) {
  const SequenceCase& c = GetParam();
  SimulatedCards cards(CardManifest(c.disk_size));
  const auto disk = PatternBytes(c.disk_size, 7);
  cards.WriteFile("card.img", 0, disk);

  Outcome outcome = testing::RunBackup(1, cards.Path("image.bin"), false, c.card, c.mode, c.size,
                                       c.verify);
  // Stops here on a failed run, so that the worker's own error is shown and not a misleading size
  // or content mismatch.
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_EQ(cards.FileSize("image.bin"), c.planned);
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == ExpectedImage(disk, c.planned, c.tail));
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, RawBackupSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawBackup, ReplacesAnExistingImage) {
  SimulatedCards cards(CardManifest(8 * MiB));
  // The old image is 4 MiB longer than the new one. If it were overwritten without being cut, the
  // file would stay at 12 MiB and the size check would show it.
  cards.WriteFile("image.bin", 0, PatternBytes(12 * MiB, 3));
  Outcome outcome = testing::RunBackup(1, cards.Path("image.bin"), false, CardKindSd,
                                       StartupModeAll, 0);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(cards.FileSize("image.bin"), 8 * MiB);
}

// `fails` is the expected end of the run: true for a reported failure, false for a fault that the
// worker must absorb and still copy exactly.
struct FaultCase {
  const char* name;
  std::string fault;
  bool verify;
  bool fails;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// 20971520 is 20 MiB, inside the second 16 MiB chunk, so those faults strike after a whole chunk
// has gone through. The two image faults, at 5 MiB and at 7 MiB + 3, fall in the first chunk. The
// flipped byte is written without an error, so only the read-back can reveal it and that case
// needs verify on.
const FaultCase kFaults[] = {
    {"DiskReadErrorFails", "fault disk=1 read-error-at=20971520", true, true},
    {"DiskEndingEarlyFailsInsteadOfLooping", "fault disk=1 zero-read-at=20971520", true, true},
    {"DiskVanishingMidRunFails", "fault disk=1 vanish-after=20971520", false, true},
    {"ImageWriteErrorFails", "fault image write-error-at=5242880", true, true},
    {"CorruptedImageWriteIsCaughtByVerify", "fault image flip-on-write-at=7340035", true, true},
    {"ShortDiskReadsStillGiveExactImage", "fault disk=1 short-reads=1000", true, false},
};

class RawBackupFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RawBackupFault, EndsAsFailureOrExactCopy) {
  const FaultCase& c = GetParam();
  SimulatedCards cards(CardManifest(40 * MiB, c.fault + "\n"));
  const auto disk = PatternBytes(40 * MiB, 11);
  cards.WriteFile("card.img", 0, disk);

  Outcome outcome = testing::RunBackup(1, cards.Path("image.bin"), false, CardKindSd,
                                       StartupModeAll, 0, c.verify);
  EXPECT_EQ(outcome.failed, c.fails) << outcome.error;
  EXPECT_EQ(outcome.counter, 0u);
  // After a failure only the presence of an error text is checked; nothing is promised about what
  // the image then holds.
  if (c.fails) {
    EXPECT_FALSE(outcome.error.empty());
  } else {
    EXPECT_TRUE(cards.ReadWholeFile("image.bin") == disk);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RawBackupFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Raw and compressed alike. The command creates the image file and hands it over; a worker
// started without one has nothing to write to and must fail at once, without a box of its
// own (the command has reported why).
class BackupWithoutImageFile : public ::testing::TestWithParam<bool> {};

TEST_P(BackupWithoutImageFile, FailsAtOnceWithoutABoxOfItsOwn) {
  SimulatedCards cards(CardManifest(8 * MiB));
  // The handler below keeps a reference to this local list, so it has to be replaced before the
  // test returns.
  std::vector<std::pair<std::string, std::string>> boxes;
  SetWorkerMessageBox([&](const std::string& text, const std::string& caption) {
    boxes.emplace_back(text, caption);
  });
  // The folder does not exist, so no image file can be created in it. The parameter selects the
  // compressed or the raw form.
  Outcome outcome = testing::RunBackup(1, cards.Path("missing-folder/image.bin"), GetParam(),
                                       CardKindSd, StartupModeAll, 0);
  SetWorkerMessageBox(nullptr);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_NE(outcome.error.find("no image file"), std::string::npos) << outcome.error;
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, BackupWithoutImageFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressed" : "Raw"; });

// Pause and cancel: the worker is started as the window starts it and steered as Exit does.
class RawBackupSteering : public ::testing::Test {
 protected:
  RawBackupSteering() : cards_(CardManifest(kSize)), disk_(PatternBytes(kSize, 5)) {
    cards_.WriteFile("card.img", 0, disk_);
  }
  // Sixteen chunks of 16 MiB, which leaves room for a cancel to arrive while most of the copy is
  // still to come.
  static constexpr uint64_t kSize = 256 * MiB;
  SimulatedCards cards_;
  std::vector<uint8_t> disk_;
};

TEST_F(RawBackupSteering, PausedWorkerMovesNothingAndResumesWithoutSkippingOrRepeating) {
  TransferPaused = 1;
  // Read before the worker starts, so that polls counted by an earlier test are not taken for this
  // worker being held at the pause.
  const uint64_t since = GatePausedPolls();
  testing::BeginBackup(1, cards_.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
  // The worker has already set its total but has not taken anything off it, and the image is still
  // empty.
  EXPECT_EQ(BackupRemaining.load(), kSize);
  EXPECT_EQ(cards_.FileSize("image.bin"), 0u);
  TransferPaused = 0;
  Outcome outcome = testing::WaitForBackup();
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_TRUE(cards_.ReadWholeFile("image.bin") == disk_);
}

TEST_F(RawBackupSteering, CancelDuringPauseEndsWithoutAnotherByte) {
  TransferPaused = 1;
  const uint64_t since = GatePausedPolls();
  testing::BeginBackup(1, cards_.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
  // The pause stays on, so the cancel alone must get the worker out of its wait. The remaining
  // count is zero here as it would be after a full copy, so the failure flag is what tells the two
  // apart.
  BackupRemaining = 0;
  CancelEvent.Set();
  Outcome outcome = testing::WaitForBackup();
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_EQ(cards_.FileSize("image.bin"), 0u);
}

TEST_F(RawBackupSteering, CancelMidRunStopsAtAChunkBoundaryAsFailure) {
  testing::BeginBackup(1, cards_.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  // Waits for the count to leave the full size, so that the cancel meets a run in progress and not
  // one still at its start.
  ASSERT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() != kSize; }));
  BackupRemaining = 0;
  CancelEvent.Set();
  Outcome outcome = testing::WaitForBackup();
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  const uint64_t copied = cards_.FileSize("image.bin");
  EXPECT_LT(copied, kSize);
  // A cancel takes effect between chunks, so the image may hold, say, 48 MiB but never 50 MiB.
  // What it holds must equal the start of the disk.
  EXPECT_EQ(copied % TransferChunkSize, 0u);
  EXPECT_TRUE(cards_.ReadWholeFile("image.bin") ==
              std::vector<uint8_t>(disk_.begin(), disk_.begin() + static_cast<long>(copied)));
}

}  // namespace
}  // namespace orvane
