// Risk: a raw recovery that writes image bytes to the wrong place on the card (first part,
// gap, tail), touches the card outside the planned area, or reports a corrupted or failed
// write as success.
#include <gtest/gtest.h>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 48 * MiB;

std::string CardManifest(const std::string& faults = "") {
  return "disk 1 file=card.img size=" + std::to_string(kDiskSize) +
         " removable=yes ejectable=yes\nvolume E disk=1\n" + faults;
}

// The card before the recovery, the image, and the card the recovery must leave.
struct Layout {
  std::vector<uint8_t> before, image, after;
};

// First part at offset 0; the tail `gap` bytes after the first part's end.
Layout Expected(uint64_t image_size, uint64_t tail, uint64_t gap) {
  Layout l{PatternBytes(kDiskSize, 1), PatternBytes(image_size, 2), {}};
  l.after = l.before;
  const uint64_t first = image_size - tail;
  std::copy(l.image.begin(), l.image.begin() + static_cast<long>(first), l.after.begin());
  std::copy(l.image.begin() + static_cast<long>(first), l.image.end(),
            l.after.begin() + static_cast<long>(first + gap));
  return l;
}

struct PlacementCase {
  const char* name;
  uint8_t card;
  uint64_t planned;
  uint64_t image_size;
  uint64_t tail;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

const PlacementCase kPlacements[] = {
    // An image of exactly the planned size puts its tail on the card's last sector.
    {"SdImageOfPlannedSizeEndsOnLastSector", CardKindSd, 20 * MiB + 1536, 20 * MiB + 1536, 512},
    // Without a tail nothing is skipped and the card beyond the image is left alone.
    {"CFastImageWithoutTailLeavesRestUntouched", CardKindCFast, 32 * MiB, 20 * MiB, 0},
    // A first part shorter than the card's start held back is written in order.
    {"ImageShorterThanTheCardStartIsWrittenWhole", CardKindCFast, 32 * MiB, 640 * 1024, 0},
    // A first part of exactly the card's start: all of it held back, then the tail.
    {"FirstPartOfExactlyTheCardStart", CardKindSd, MiB + 512, MiB + 512, 512},
};

class RawRecoveryPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RawRecoveryPlacement, WritesFirstPartGapAndTail) {
  const PlacementCase& c = GetParam();
  SimulatedCards cards(CardManifest());
  Layout layout = Expected(c.image_size, c.tail, kDiskSize - c.planned);
  cards.WriteFile("card.img", 0, layout.before);
  cards.WriteFile("image.bin", 0, layout.image);

  Outcome outcome = testing::RunRecovery(1, cards.Path("image.bin"), false, c.card,
                                         StartupModeSize, c.planned);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_TRUE(cards.ReadWholeFile("card.img") == layout.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawRecoveryPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  std::string fault;
  bool fails;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const FaultCase kFaults[] = {
    {"CorruptedCardWriteIsCaughtByVerify", "fault disk=1 flip-on-write-at=9437189", true},
    {"CardWriteErrorFails", "fault disk=1 write-error-at=17825792", true},
    {"ImageReadErrorFails", "fault image read-error-at=3145728", true},
    {"CardVanishingMidRunFails", "fault disk=1 vanish-after=16777216", true},
    {"ShortImageReadsStillWriteExactCopy", "fault image short-reads=3000", false},
};

class RawRecoveryFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RawRecoveryFault, EndsAsFailureOrExactCopy) {
  const FaultCase& c = GetParam();
  SimulatedCards cards(CardManifest(c.fault + "\n"));
  Layout layout = Expected(kDiskSize, 0, 0);
  cards.WriteFile("card.img", 0, layout.before);
  cards.WriteFile("image.bin", 0, layout.image);

  Outcome outcome =
      testing::RunRecovery(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  EXPECT_EQ(outcome.failed, c.fails) << outcome.error;
  EXPECT_EQ(outcome.counter, 0u);
  if (!c.fails) {
    EXPECT_TRUE(cards.ReadWholeFile("card.img") == layout.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RawRecoveryFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The worker's own check, behind the command's: an image that would not land where it
// came from is refused before anything is written.
TEST(RawRecovery, ImageThatDoesNotFitThePlanIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    uint64_t image_size;
  } cases[] = {
      {"shorter than the tail", 100},
      // Would put its tail right after its first part instead of on the last sector.
      {"shorter than planned with a tail", 10 * MiB + 512},
      {"longer than planned with a tail", 24 * MiB + 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedCards cards(CardManifest());
    const auto card = PatternBytes(kDiskSize, 4);
    cards.WriteFile("card.img", 0, card);
    cards.WriteFile("image.bin", 0, PatternBytes(c.image_size, 9));

    Outcome outcome = testing::RunRecovery(1, cards.Path("image.bin"), false, CardKindSd,
                                           StartupModeSize, 24 * MiB);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.counter, 0u);
    EXPECT_TRUE(cards.ReadWholeFile("card.img") == card);
  }
}

TEST(RawRecovery, ImageThatCannotBeOpenedShowsMessageAndUnlocksVolumeAndDisk) {
  SimulatedCards cards(CardManifest());
  std::vector<std::string> texts;
  SetWorkerMessageBox([&](const std::string& text, const std::string& caption) {
    EXPECT_EQ(caption, "Error");
    texts.push_back(text);
  });
  ASSERT_TRUE(Storage().OpenVolume("E", Access::ReadWrite, &VolumeHandle).ok());
  ASSERT_TRUE(VolumeHandle->Lock().ok());
  testing::BeginRecovery(1, cards.Path("absent.bin"), false, CardKindSd, StartupModeAll, 0);
  RecoveryThread.Wait();
  SetWorkerMessageBox(nullptr);

  // What failed, then why: the system's reason for the file that could not be opened.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("Failed to recovery the data.\n\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("absent.bin"), std::string::npos) << texts[0];
  EXPECT_EQ(TransferState.load(), StateFinished);
  EXPECT_EQ(TransferFailed.load(), 1u);
  EXPECT_EQ(RecoveryRemaining.load(), 0u);
  std::unique_ptr<DeviceHandle> volume, disk;
  ASSERT_TRUE(Storage().OpenVolume("E", Access::ReadWrite, &volume).ok());
  EXPECT_TRUE(volume->Lock().ok()) << "the volume stayed locked";
  ASSERT_TRUE(Storage().OpenDisk(1, &disk).ok());
  EXPECT_TRUE(disk->Lock().ok()) << "the disk stayed locked";
  testing::WaitForRecovery();
}

}  // namespace
}  // namespace orvane
