// Risk: a verified raw backup or recovery whose read-back runs beside the next write misses a
// difference (in the last chunk, or in one read back while the next is written), reports
// success before every read-back has ended, hangs when cancelled with a read-back in flight,
// or copies wrongly where the file system refuses direct transfers.
#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "storage/storage_device.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::CardManifest;
using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 40 * MiB;  // chunks of 16, 16 and 8 MiB
constexpr long kTmpfsMagic = 0x01021994;

// Where the test's folder lies: on a disk (read-backs go direct) or in memory (tmpfs refuses
// direct transfers, so read-backs go through the cache after a flush and a drop).
enum class Medium { Disk, Memory };

const char* MediumName(Medium m) { return m == Medium::Disk ? "OnDisk" : "InMemory"; }

// Points the test folders at a tmpfs for the test's lifetime; nothing on a disk.
class TestFolderOn {
 public:
  explicit TestFolderOn(Medium medium) {
    if (const char* old = std::getenv("ORVANE_TEST_TMP")) old_ = old;
    if (medium == Medium::Memory) ::setenv("ORVANE_TEST_TMP", "/dev/shm", 1);
  }
  ~TestFolderOn() {
    if (old_) ::setenv("ORVANE_TEST_TMP", old_->c_str(), 1);
    else ::unsetenv("ORVANE_TEST_TMP");
  }
  static bool Available(Medium medium) {
    if (medium == Medium::Disk) return true;
    struct statfs fs {};
    return ::statfs("/dev/shm", &fs) == 0 && fs.f_type == kTmpfsMagic;
  }

 private:
  std::optional<std::string> old_;
};

// ---- the second reader itself

class ReadBackReader : public ::testing::TestWithParam<Medium> {};

// Runs of every alignment written through the image handle are read back exactly through
// the second reader, which reads what reached the file (a flipped byte shows), while the
// first handle goes on writing.
TEST_P(ReadBackReader, ReadsWhatReachedTheFileAtEveryAlignment) {
  if (!TestFolderOn::Available(GetParam())) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TestFolderOn on(GetParam());
  constexpr uint64_t kFlip = 3 * 4096 + 10;
  SimulatedCards cards(CardManifest(8 * MiB, "fault image flip-on-write-at=" +
                                                 std::to_string(kFlip) + "\n"));
  std::unique_ptr<ByteStream> image;
  ASSERT_TRUE(cards.storage()
                  .OpenImageFile(cards.Path("image.bin"), FileMode::CreateLocked, &image)
                  .ok());
  std::unique_ptr<ByteStream> reader;
  ASSERT_TRUE(image->OpenReadBack(&reader).ok());

  // Aligned, unaligned length, unaligned offset: 4 pages, then 3 pages and 100 bytes.
  const std::vector<uint8_t> bytes = PatternBytes(8 * 4096, 3);
  const uint32_t runs[] = {4 * 4096, 3 * 4096 + 100, 4096 - 100};
  std::unique_ptr<uint8_t, decltype(&std::free)> in(
      static_cast<uint8_t*>(std::aligned_alloc(kDirectAlignment, 8 * 4096)), &std::free);
  uint64_t at = 0;
  for (uint32_t len : runs) {
    ASSERT_TRUE(WriteFully(*image, bytes.data() + at, len, "write").ok());
    ASSERT_TRUE(reader->Seek(static_cast<int64_t>(at), SeekFrom::Begin).ok());
    ASSERT_TRUE(ReadFully(*reader, in.get(), len, "read back").ok()) << "run at " << at;
    std::vector<uint8_t> expected(bytes.begin() + static_cast<long>(at),
                                  bytes.begin() + static_cast<long>(at + len));
    if (kFlip >= at && kFlip < at + len) expected[kFlip - at] ^= 0xFF;
    EXPECT_EQ(std::memcmp(expected.data(), in.get(), len), 0) << "run at " << at;
    at += len;
  }
}

INSTANTIATE_TEST_SUITE_P(Media, ReadBackReader,
                         ::testing::Values(Medium::Disk, Medium::Memory),
                         [](const auto& info) { return std::string(MediumName(info.param)); });

// ---- verified transfers

struct DifferenceCase {
  const char* name;
  uint64_t offset;  // of the byte flipped on its way to the medium
};

// The first chunk's read-back runs while the second chunk is written; the last chunk's has
// no write after it and must still end before success.
const DifferenceCase kDifferences[] = {
    {"FirstChunkReadBackBesideNextWrite", 5 * MiB + 3},
    {"MiddleChunk", 16 * MiB + 4096 * 7 + 1},
    {"LastByteOfLastChunk", kDiskSize - 1},
};

class OverlappedVerify
    : public ::testing::TestWithParam<std::tuple<Medium, DifferenceCase>> {};

TEST_P(OverlappedVerify, BackupCatchesADifferenceInAnyChunk) {
  const auto& [medium, c] = GetParam();
  if (!TestFolderOn::Available(medium)) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TestFolderOn on(medium);
  SimulatedCards cards(
      CardManifest(kDiskSize, "fault image flip-on-write-at=" + std::to_string(c.offset) + "\n"));
  cards.WriteFile("card.img", 0, PatternBytes(kDiskSize, 21));
  Outcome outcome =
      testing::RunBackup(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_NE(outcome.error.find("verify: the data read back differs"), std::string::npos)
      << outcome.error;
}

TEST_P(OverlappedVerify, RecoveryCatchesADifferenceAndLeavesTheCardStartUnwritten) {
  const auto& [medium, c] = GetParam();
  if (!TestFolderOn::Available(medium)) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TestFolderOn on(medium);
  // Every difference lies past the card's start, which is written last, only after every
  // read-back has found its run equal.
  SimulatedCards cards(
      CardManifest(kDiskSize, "fault disk=1 flip-on-write-at=" + std::to_string(c.offset) + "\n"));
  cards.WriteFile("card.img", 0, std::vector<uint8_t>(kDiskSize, 0));
  cards.WriteFile("image.bin", 0, PatternBytes(kDiskSize, 22));
  Outcome outcome =
      testing::RunRecovery(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  EXPECT_NE(outcome.error.find("verify the disk: the data read back differs"), std::string::npos)
      << outcome.error;
  EXPECT_TRUE(cards.ReadFile("card.img", 0, MiB) == std::vector<uint8_t>(MiB, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlappedVerify,
    ::testing::Combine(::testing::Values(Medium::Disk, Medium::Memory),
                       ::testing::ValuesIn(kDifferences)),
    [](const auto& info) {
      return std::string(MediumName(std::get<0>(info.param))) + "_" +
             std::get<1>(info.param).name;
    });

class VerifiedCopy : public ::testing::TestWithParam<Medium> {};

// Sizes that end in a short chunk and in a part of a page, so the last read-back is neither
// a whole chunk nor aligned.
TEST_P(VerifiedCopy, BackupAndRecoveryCopyExactly) {
  if (!TestFolderOn::Available(GetParam())) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TestFolderOn on(GetParam());
  constexpr uint64_t kSize = 40 * MiB + 512;
  SimulatedCards cards(CardManifest(kSize));
  const auto disk = PatternBytes(kSize, 23);
  cards.WriteFile("card.img", 0, disk);
  Outcome backup =
      testing::RunBackup(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  ASSERT_FALSE(backup.failed) << backup.error;
  EXPECT_TRUE(cards.ReadWholeFile("image.bin") == disk);

  const auto image = PatternBytes(kSize, 24);
  cards.WriteFile("image.bin", 0, image);
  Outcome recovery =
      testing::RunRecovery(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  ASSERT_FALSE(recovery.failed) << recovery.error;
  EXPECT_TRUE(cards.ReadWholeFile("card.img") == image);
}

INSTANTIATE_TEST_SUITE_P(Media, VerifiedCopy, ::testing::Values(Medium::Disk, Medium::Memory),
                         [](const auto& info) { return std::string(MediumName(info.param)); });

// ---- cancel with a read-back in flight

constexpr uint64_t kStallDiskSize = 64 * MiB;  // four chunks: one more after the stalled one

struct StallCase {
  const char* name;
  bool backup;
  std::string fault;  // stalls the first read-back of the second chunk
  std::string marker;
};

const StallCase kStalls[] = {
    {"Backup", true, "fault image stall-read-at=" + std::to_string(20 * MiB), "stalled-image"},
    {"Recovery", false, "fault disk=1 stall-read-at=" + std::to_string(20 * MiB),
     "stalled-disk-1"},
};

class CancelDuringReadBack : public ::testing::TestWithParam<StallCase> {};

// The read-back of the second chunk holds (while the third is written); the cancel comes
// while it does. Once the medium answers again the worker ends as cancelled at the next
// chunk's check point, without writing the card's start.
TEST_P(CancelDuringReadBack, EndsAsFailureOnceTheMediumAnswers) {
  const StallCase& c = GetParam();
  SimulatedCards cards(CardManifest(kStallDiskSize, c.fault + "\n"));
  if (c.backup) {
    cards.WriteFile("card.img", 0, PatternBytes(kStallDiskSize, 25));
    testing::BeginBackup(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  } else {
    cards.WriteFile("card.img", 0, std::vector<uint8_t>(kStallDiskSize, 0));
    cards.WriteFile("image.bin", 0, PatternBytes(kStallDiskSize, 26));
    testing::BeginRecovery(1, cards.Path("image.bin"), false, CardKindSd, StartupModeAll, 0);
  }
  ASSERT_TRUE(cards.WaitForStall(c.marker));
  CancelEvent.Set();
  cards.ReleaseStall(c.marker);
  Outcome outcome = c.backup ? testing::WaitForBackup() : testing::WaitForRecovery();
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.counter, 0u);
  if (!c.backup) {
    EXPECT_TRUE(cards.ReadFile("card.img", 0, MiB) == std::vector<uint8_t>(MiB, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelDuringReadBack, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
