// Risk: a recovery cancelled or failed part way leaves a card that a device takes for a
// valid one (its first sectors already written, or still the old ones), writes the card's
// start before the rest has reached it, or writes the start without verifying it.
#include <gtest/gtest.h>

#include "engine/card_start.h"
#include "engine/transfer_state.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 48 * MiB;
constexpr uint64_t kLater = 24 * MiB;  // a disk offset in the second chunk

// A partitioned card: a partition table in its first sectors, a volume from 1 MiB on.
std::vector<uint8_t> PartitionedCard() {
  std::vector<uint8_t> card = PatternBytes(kDiskSize, 31);
  std::fill(card.begin(), card.begin() + CardStartSize, 0);
  card[446] = 0x80;  // a bootable partition entry
  card[450] = 0x0C;
  card[510] = 0x55;
  card[511] = 0xAA;
  std::fill(card.begin() + 512, card.begin() + 1024, 0x45);  // a GPT header's sector
  return card;
}

std::vector<uint8_t> Range(const std::vector<uint8_t>& bytes, uint64_t from, uint64_t to) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from),
                              bytes.begin() + static_cast<long>(to));
}

// Disk 1 holds the data, disk 2 is the partitioned card recovered from an image of disk 1,
// raw or compressed. The layout is wiped first, as the recovery command does.
class CardStart : public ::testing::TestWithParam<bool> {
 protected:
  void Prepare(const std::string& faults) {
    const std::string size = std::to_string(kDiskSize);
    cards_.reset();  // the old folder's storage goes before the new one is installed
    cards_ = std::make_unique<SimulatedCards>(
        "disk 1 file=source.img size=" + size + " removable=yes\n" +
        "disk 2 file=target.img size=" + size + " removable=yes\n" + faults + "\n");
    image_ = PatternBytes(kDiskSize, 32);
    cards_->WriteFile("source.img", 0, image_);
    cards_->WriteFile("target.img", 0, PartitionedCard());
    if (compressed()) {
      Outcome b = testing::RunBackup(1, Image(), true, CardKindCFast, StartupModeAll, 0);
      ASSERT_FALSE(b.failed) << b.error;
      ASSERT_TRUE(testing::ProbeForRecovery(Image()));
    } else {
      cards_->WriteFile("image.bin", 0, image_);
      ImageSize = kDiskSize;
    }
    std::unique_ptr<DeviceHandle> disk;
    ASSERT_TRUE(cards_->storage().OpenDisk(2, &disk).ok());
    ASSERT_TRUE(disk->DeleteDriveLayout().ok());
  }

  bool compressed() const { return GetParam(); }
  std::string Image() const { return cards_->Path(compressed() ? "image.zip" : "image.bin"); }
  void Begin() {
    testing::BeginRecovery(2, Image(), compressed(), CardKindCFast, StartupModeAll, 0);
  }
  std::vector<uint8_t> Card() const { return cards_->ReadWholeFile("target.img"); }

  std::unique_ptr<SimulatedCards> cards_;
  std::vector<uint8_t> image_;
};

TEST_P(CardStart, IsWrittenLastThenTheCardEqualsTheImage) {
  Prepare("fault disk=2 stall-write-at=0");
  Begin();
  ASSERT_TRUE(cards_->WaitForStall("stalled-disk-2"));
  // The first write that reaches the card's start: everything else is there already.
  const std::vector<uint8_t> card = Card();
  EXPECT_TRUE(Range(card, 0, CardStartSize) == std::vector<uint8_t>(CardStartSize, 0));
  EXPECT_TRUE(Range(card, CardStartSize, kDiskSize) == Range(image_, CardStartSize, kDiskSize));
  EXPECT_EQ(RecoveryRemaining.load(), CardStartSize) << "the start is counted when written";
  cards_->ReleaseStall("stalled-disk-2");
  Outcome r = testing::WaitForRecovery();
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.counter, 0u);
  EXPECT_TRUE(Card() == image_);
}

TEST_P(CardStart, CorruptedStartIsCaughtByVerify) {
  Prepare("fault disk=2 flip-on-write-at=510");
  Begin();
  Outcome r = testing::WaitForRecovery();
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
}

// Stopped part way: the card's start stays as the layout wipe left it, zero, while what
// came before the stop is on the card.
struct Interruption {
  const char* name;
  std::string fault;
  bool cancel;  // stopped by the user while the write at kLater is stuck
};

const Interruption kInterruptions[] = {
    {"cancel while a later write is stuck", "fault disk=2 stall-write-at=" + std::to_string(kLater), true},
    {"write error part way", "fault disk=2 write-error-at=" + std::to_string(kLater), false},
    {"verify finds a difference part way", "fault disk=2 flip-on-write-at=" + std::to_string(kLater), false},
};

TEST_P(CardStart, InterruptedOrFailedRecoveryLeavesTheStartZero) {
  for (const Interruption& c : kInterruptions) {
    SCOPED_TRACE(c.name);
    Prepare(c.fault);
    Begin();
    if (c.cancel) {
      ASSERT_TRUE(cards_->WaitForStall("stalled-disk-2"));
      RecoveryRemaining = 0;
      CancelEvent.Set();
      cards_->ReleaseStall("stalled-disk-2");
    }
    Outcome r = testing::WaitForRecovery();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.counter, 0u);
    const std::vector<uint8_t> card = Card();
    EXPECT_TRUE(Range(card, 0, CardStartSize) == std::vector<uint8_t>(CardStartSize, 0))
        << "the card's start was written";
    EXPECT_TRUE(Range(card, CardStartSize, 16 * MiB) == Range(image_, CardStartSize, 16 * MiB))
        << "the first chunk never reached the card";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CardStart, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressed" : "Raw"; });

}  // namespace
}  // namespace orvane
