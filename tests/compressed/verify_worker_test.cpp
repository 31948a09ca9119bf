// Risk: a verification that calls a card equal to its image when it is not, names the wrong
// disk offset for a difference (a tail byte not counted past the gap), compares bytes the
// recovery never wrote (the gap), or that cannot be cancelled; for raw and compressed images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 48 * MiB;
// An SD plan of 20 MiB + 1536: the first part is the card's first 20 MiB + 1024 bytes, the
// tail its last 512, the gap between them 28 MiB - 1536 bytes.
constexpr uint64_t kPlanned = 20 * MiB + 1536;
constexpr uint64_t kTailStart = kDiskSize - 512;

// Disk 1 is the card; the image is its backup, raw or compressed.
class VerifyWorker : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    cards_ = std::make_unique<SimulatedCards>("disk 1 file=card.img size=" +
                                              std::to_string(kDiskSize) + " removable=yes\n");
    cards_->WriteFile("card.img", 0, PatternBytes(kDiskSize, 61));
    Outcome b = testing::RunBackup(1, Image(), compressed(), CardKindSd, StartupModeSize, kPlanned);
    ASSERT_FALSE(b.failed) << b.error;
  }

  bool compressed() const { return GetParam(); }
  std::string Image() const { return cards_->Path(compressed() ? "card.zip" : "card.bin"); }

  void FlipCardByte(uint64_t offset) {
    std::vector<uint8_t> byte = cards_->ReadFile("card.img", offset, 1);
    byte[0] ^= 0x10;
    cards_->WriteFile("card.img", offset, byte);
  }

  void Begin() {
    if (compressed()) {
      ASSERT_TRUE(testing::ProbeForRecovery(Image()));
    }
    testing::BeginVerify(1, Image(), compressed(), CardKindSd, StartupModeSize, kPlanned);
  }

  Outcome Verify() {
    Begin();
    return testing::WaitForVerify();
  }

  std::unique_ptr<SimulatedCards> cards_;
};

TEST_P(VerifyWorker, CardEqualToItsImageIsASuccess) {
  const Outcome v = Verify();
  EXPECT_FALSE(v.failed) << v.error;
  EXPECT_EQ(v.counter, 0u);
  EXPECT_EQ(MismatchOffset.load(), NoMismatch);
}

// The gap is neither written by a recovery nor compared by a verification.
TEST_P(VerifyWorker, DifferenceInTheGapIsNotADifference) {
  FlipCardByte(30 * MiB);
  const Outcome v = Verify();
  EXPECT_FALSE(v.failed) << v.error;
  EXPECT_EQ(MismatchOffset.load(), NoMismatch);
}

TEST_P(VerifyWorker, FirstDifferingDiskOffsetIsNamed) {
  struct Case {
    const char* name;
    std::vector<uint64_t> flipped;
    uint64_t named;
  } cases[] = {
      {"in the first part's second block", {17 * MiB + 12345}, 17 * MiB + 12345},
      {"at the first part's last byte", {kPlanned - 512 - 1}, kPlanned - 512 - 1},
      // The tail's bytes are named where they lie on the card: past the gap.
      {"in the tail", {kDiskSize - 7}, kDiskSize - 7},
      {"at the tail's first byte", {kTailStart}, kTailStart},
      {"in both: the first part's comes first", {kDiskSize - 7, 5 * MiB + 3}, 5 * MiB + 3},
  };
  const std::vector<uint8_t> card = cards_->ReadWholeFile("card.img");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cards_->WriteFile("card.img", 0, card);
    for (uint64_t offset : c.flipped) FlipCardByte(offset);
    const Outcome v = Verify();
    EXPECT_TRUE(v.failed);
    EXPECT_EQ(v.counter, 0u);
    EXPECT_EQ(MismatchOffset.load(), c.named);
    EXPECT_NE(v.error.find(std::to_string(c.named)), std::string::npos) << v.error;
  }
}

TEST_P(VerifyWorker, CancelStopsItAsFailedWithoutAMismatch) {
  TransferPaused = 1;
  const uint64_t since = GatePausedPolls();
  Begin();
  ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
  EXPECT_EQ(VerifyRemaining.load(), kPlanned) << "compared while paused";
  CancelEvent.Set();
  const Outcome v = testing::WaitForVerify();
  TransferPaused = 0;
  EXPECT_TRUE(v.failed);
  EXPECT_EQ(v.counter, 0u);
  EXPECT_EQ(MismatchOffset.load(), NoMismatch);
}

// The card is only read: a verification of a card that differs leaves it as it was.
TEST_P(VerifyWorker, WritesNothing) {
  FlipCardByte(MiB);
  const std::vector<uint8_t> before = cards_->ReadWholeFile("card.img");
  EXPECT_TRUE(Verify().failed);
  EXPECT_TRUE(cards_->ReadWholeFile("card.img") == before);
}

INSTANTIATE_TEST_SUITE_P(Forms, VerifyWorker, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressed" : "Raw"; });

}  // namespace
}  // namespace orvane
