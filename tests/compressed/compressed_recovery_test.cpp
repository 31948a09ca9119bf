// Risk: a compressed recovery that puts bytes in the wrong place on the card, writes past
// the planned area, hangs, or reports success for a damaged, truncated or lying archive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <zlib.h>

#include "engine/image_file_probe.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::CardLikeBytes;
using testing::CodecScope;
using testing::LittleEndian;
using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 48 * MiB;

// Disk 1 is the card that was backed up, disk 2 the card that is recovered.
std::string TwoCards(const std::string& faults = "") {
  const std::string size = std::to_string(kDiskSize);
  return "disk 1 file=source.img size=" + size + " removable=yes\n" +
         "disk 2 file=target.img size=" + size + " removable=yes\n" + faults;
}

std::vector<uint8_t> Mixed(uint64_t size, uint32_t seed) {
  auto data = CardLikeBytes(size, seed);
  const auto random = PatternBytes(size / 3, seed + 1);
  std::copy(random.begin(), random.end(), data.begin() + static_cast<long>(size / 3));
  return data;
}

// The target card after a recovery of `image`: first part at 0, tail `gap` bytes later.
std::vector<uint8_t> Placed(std::vector<uint8_t> card, const std::vector<uint8_t>& image,
                            uint64_t tail, uint64_t gap) {
  const uint64_t first = image.size() - tail;
  std::copy(image.begin(), image.begin() + static_cast<long>(first), card.begin());
  std::copy(image.begin() + static_cast<long>(first), image.end(),
            card.begin() + static_cast<long>(first + gap));
  return card;
}

struct RoundTripCase {
  const char* name;
  uint8_t card;
  uint64_t planned, tail;
  bool verify;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

const RoundTripCase kRoundTrips[] = {
    // The image's tail is cut out of an output block and lands on the last sector.
    {"SdTailLandsOnLastSector", CardKindSd, 40 * MiB + 1536, 512, true},
    {"SdTailWithoutVerify", CardKindSd, 20 * MiB + 512, 512, false},
    // An image ending exactly at an output block's end: the block is written once.
    {"StreamEndingWithFullOutputBlock", CardKindCFast, 32 * MiB, 0, true},
    {"CFastWithoutTailLeavesRestUntouched", CardKindCFast, 20 * MiB + 4096, 0, true},
};

class CompressedRoundTrip
    : public ::testing::TestWithParam<std::tuple<RoundTripCase, CodecKind, CodecKind>> {};

// Backed up with one codec and recovered with the other (or the same): the target card
// ends up exactly as a raw recovery would leave it.
TEST_P(CompressedRoundTrip, CardHoldsFirstPartGapAndTail) {
  const auto& [c, maker, restorer] = GetParam();
  SimulatedCards cards(TwoCards());
  const auto source = Mixed(kDiskSize, 21);
  const auto target = PatternBytes(kDiskSize, 22);
  cards.WriteFile("source.img", 0, source);
  cards.WriteFile("target.img", 0, target);

  {
    CodecScope scope(maker);
    Outcome b = testing::RunBackup(1, cards.Path("image.zip"), true, c.card, StartupModeSize,
                                   c.planned);
    ASSERT_FALSE(b.failed) << b.error;
  }
  CodecScope scope(restorer);
  Outcome r = testing::RunCompressedRecovery(2, cards.Path("image.zip"), c.card, StartupModeSize,
                                             c.planned, c.verify);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.counter, 0u);

  std::vector<uint8_t> image(source.begin(), source.begin() + static_cast<long>(c.planned - c.tail));
  image.insert(image.end(), source.end() - static_cast<long>(c.tail), source.end());
  EXPECT_TRUE(cards.ReadWholeFile("target.img") ==
              Placed(target, image, c.tail, kDiskSize - c.planned));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedRoundTrip,
    ::testing::Combine(::testing::ValuesIn(kRoundTrips),
                       ::testing::ValuesIn(testing::BuiltCodecKinds()),
                       ::testing::ValuesIn(testing::BuiltCodecKinds())),
    [](const auto& info) {
      auto codec = [](CodecKind k) { return k == CodecKind::Isal ? "isal" : "zlib"; };
      return std::string(std::get<0>(info.param).name) + "_" + codec(std::get<1>(info.param)) +
             "_to_" + codec(std::get<2>(info.param));
    });

// Damaged and lying archives: each is made from a good archive of the source card and
// recovered onto a card larger than the image. Every one must fail with the counter at
// zero, quickly, and nothing may land beyond the image's planned area.
struct DamageCase {
  const char* name;
  // Changes the archive bytes; n is the name length, csize the deflate data's size.
  void (*damage)(std::vector<uint8_t>& zip, size_t n, uint64_t csize);
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

const DamageCase kDamages[] = {
    {"CrcMismatchIsNeverSuccess",
     [](auto& b, size_t, uint64_t) { Patch32(b, 14, static_cast<uint32_t>(LittleEndian(b, 14, 4) ^ 1)); }},
    {"FlippedDataByteIsCaught",
     [](auto& b, size_t n, uint64_t csize) { b[30 + n + csize / 2] ^= 0x40; }},
    {"GarbageDeflateData",
     [](auto& b, size_t n, uint64_t csize) {
       for (uint64_t i = 0; i < csize; ++i) b[30 + n + i] = static_cast<uint8_t>(0xFF - i * 7);
     }},
    {"StreamShorterThanHeaderSays",
     [](auto& b, size_t, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) + 4 * MiB)); }},
    {"StreamLongerThanHeaderSays",
     [](auto& b, size_t, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) - 3 * MiB)); }},
    {"DeflateDataRunsOutBeforeStreamEnds",
     [](auto& b, size_t, uint64_t csize) { Patch32(b, 18, static_cast<uint32_t>(csize / 2)); }},
};

class CompressedRecoveryDamage : public ::testing::TestWithParam<std::tuple<DamageCase, CodecKind>> {};

TEST_P(CompressedRecoveryDamage, FailsWithCounterAtZeroAndNothingPastThePlannedArea) {
  const auto& [c, codec] = GetParam();
  CodecScope scope(codec);
  SimulatedCards cards(TwoCards());
  const uint64_t planned = 24 * MiB;
  const auto source = Mixed(kDiskSize, 31);
  const auto target = PatternBytes(kDiskSize, 32);
  cards.WriteFile("source.img", 0, source);
  cards.WriteFile("target.img", 0, target);
  ASSERT_FALSE(testing::RunBackup(1, cards.Path("good.zip"), true, CardKindCFast, StartupModeSize,
                                  planned).failed);

  auto zip = cards.ReadWholeFile("good.zip");
  const size_t n = LittleEndian(zip, 26, 2);
  const uint64_t csize = LittleEndian(zip, 18, 4);
  c.damage(zip, n, csize);
  cards.WriteFile("bad.zip", 0, zip);

  ASSERT_TRUE(testing::ProbeForRecovery(cards.Path("bad.zip")));
  const uint64_t claimed = ImageSize.load();
  Outcome r = testing::RunRecovery(2, cards.Path("bad.zip"), true, CardKindCFast, StartupModeSize,
                                   planned);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
  EXPECT_FALSE(r.error.empty());
  const auto after = cards.ReadWholeFile("target.img");
  const uint64_t limit = std::min(claimed, planned);
  EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(limit), after.end(),
                         target.begin() + static_cast<long>(limit)))
      << "the recovery wrote past the image's planned area";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedRecoveryDamage,
    ::testing::Combine(::testing::ValuesIn(kDamages),
                       ::testing::ValuesIn(testing::BuiltCodecKinds())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == CodecKind::Isal ? "_isal" : "_zlib");
    });

class CompressedRecoveryFaults : public ::testing::Test {
 protected:
  void MakeArchive(const std::string& faults) {
    cards_ = std::make_unique<SimulatedCards>(TwoCards(faults));
    cards_->WriteFile("source.img", 0, Mixed(kDiskSize, 41));
    cards_->WriteFile("target.img", 0, PatternBytes(kDiskSize, 42));
    ASSERT_FALSE(testing::RunBackup(1, cards_->Path("image.zip"), true, CardKindCFast,
                                    StartupModeSize, 40 * MiB, false).failed);
  }
  std::unique_ptr<SimulatedCards> cards_;
};

TEST_F(CompressedRecoveryFaults, DiskWriteErrorFails) {
  MakeArchive("fault disk=2 write-error-at=20971520");
  Outcome r = testing::RunCompressedRecovery(2, cards_->Path("image.zip"), CardKindCFast,
                                             StartupModeSize, 40 * MiB);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
}

TEST_F(CompressedRecoveryFaults, CorruptedDiskWriteIsCaughtByVerify) {
  MakeArchive("fault disk=2 flip-on-write-at=7340035");
  Outcome r = testing::RunCompressedRecovery(2, cards_->Path("image.zip"), CardKindCFast,
                                             StartupModeSize, 40 * MiB);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
}

TEST_F(CompressedRecoveryFaults, ImageReadErrorFails) {
  MakeArchive("");
  // A fresh storage whose image files fail to read in the middle of the deflate data.
  const auto zip = cards_->ReadWholeFile("image.zip");
  cards_.reset();
  cards_ = std::make_unique<SimulatedCards>(TwoCards("fault image read-error-at=1000000"));
  cards_->WriteFile("image.zip", 0, zip);
  Outcome r = testing::RunCompressedRecovery(2, cards_->Path("image.zip"), CardKindCFast,
                                             StartupModeSize, 40 * MiB);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
}

TEST_F(CompressedRecoveryFaults, ImageReplacedAfterTheProbeFails) {
  MakeArchive("");
  ASSERT_TRUE(testing::ProbeForRecovery(cards_->Path("image.zip")));
  auto zip = cards_->ReadWholeFile("image.zip");
  Patch32(zip, 22, 12345);  // another image under the same name
  cards_->WriteFile("image.zip", 0, zip);
  Outcome r = testing::RunRecovery(2, cards_->Path("image.zip"), true, CardKindCFast,
                                   StartupModeSize, 40 * MiB);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
}

// A truncated archive is not a compressed image at all; cut after the command examined it,
// it is refused by the worker's own look at the file before anything is written.
TEST_F(CompressedRecoveryFaults, ArchiveTruncatedAfterTheCommandExaminedItWritesNothing) {
  MakeArchive("");
  ASSERT_TRUE(testing::ProbeForRecovery(cards_->Path("image.zip")));
  auto zip = cards_->ReadWholeFile("image.zip");
  zip.resize(30 + LittleEndian(zip, 26, 2) + LittleEndian(zip, 18, 4) / 2);
  const uint64_t size = ImageSize.load(), compressed = CompressedSize.load();
  const uint64_t offset = CompressedOffset.load();
  ASSERT_EQ(std::remove(cards_->Path("image.zip").c_str()), 0);
  cards_->WriteFile("image.zip", 0, zip);
  EXPECT_FALSE(testing::ProbeForRecovery(cards_->Path("image.zip")));

  const auto before = cards_->ReadWholeFile("target.img");
  ImageSize = size, CompressedSize = compressed, CompressedOffset = offset;
  Outcome r = testing::RunRecovery(2, cards_->Path("image.zip"), true, CardKindCFast,
                                   StartupModeSize, 40 * MiB);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
  EXPECT_NE(r.error.find("no longer a compressed image"), std::string::npos) << r.error;
  EXPECT_TRUE(cards_->ReadWholeFile("target.img") == before);
}

// A gzip member of `data`, made by zlib.
std::vector<uint8_t> GzipOf(const std::vector<uint8_t>& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A gzip image's length shows only once it is read; the worker's own look at the file must
// find the form, least length and file length the command found, or nothing is written.
TEST_F(CompressedRecoveryFaults, GzipImageGrownAfterTheCommandExaminedItWritesNothing) {
  MakeArchive("");
  const std::vector<uint8_t> data = PatternBytes(3 * MiB, 43);
  for (const bool grown : {false, true}) {
    SCOPED_TRACE(grown ? "grown" : "as examined");
    cards_->WriteFile("target.img", 0, PatternBytes(kDiskSize, 42));
    std::vector<uint8_t> gz = GzipOf(data);
    std::remove(cards_->Path("image.gz").c_str());
    cards_->WriteFile("image.gz", 0, gz);
    ImageClass image;
    ASSERT_TRUE(ClassifyImageFile(Storage(), cards_->Path("image.gz"), &image).ok());
    ASSERT_EQ(image.format, ImageFormat::Gzip);
    ASSERT_FALSE(image.size_known);
    ImageSize = image.image_size, CompressedSize = 0, CompressedOffset = 0;
    ExaminedForm = ImageForm{image.format, image.size_known, image.file_length};
    if (grown) {
      const std::vector<uint8_t> more = GzipOf(PatternBytes(4096, 44));
      cards_->WriteFile("image.gz", gz.size(), more);  // a second member after the command looked
    }
    const auto before = cards_->ReadWholeFile("target.img");
    Outcome r = testing::RunRecovery(2, cards_->Path("image.gz"), true, CardKindCFast,
                                     StartupModeAll, 0);
    EXPECT_EQ(r.failed, grown) << r.error;
    EXPECT_EQ(r.counter, 0u);
    const auto after = cards_->ReadWholeFile("target.img");
    if (grown) {
      EXPECT_NE(r.error.find("changed since it was chosen"), std::string::npos) << r.error;
      EXPECT_TRUE(after == before) << "the card was written from a file that changed";
    } else {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin())) << "not the gzip's image";
      EXPECT_EQ(ImageSize.load(), data.size()) << "the length read is what the end names";
    }
  }
  ExaminedForm = ImageForm();
}

TEST_F(CompressedRecoveryFaults, ImageThatCannotBeOpenedShowsMessage) {
  MakeArchive("");
  ASSERT_TRUE(testing::ProbeForRecovery(cards_->Path("image.zip")));
  std::remove(cards_->Path("image.zip").c_str());
  std::vector<std::string> boxes;
  SetWorkerMessageBox([&](const std::string& text, const std::string&) { boxes.push_back(text); });
  Outcome r = testing::RunRecovery(2, cards_->Path("image.zip"), true, CardKindCFast,
                                   StartupModeSize, 40 * MiB);
  SetWorkerMessageBox(nullptr);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
  EXPECT_EQ(TransferState.load(), StateFinished);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to recovery the data.\n\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("image.zip"), std::string::npos) << "the reason names the file";
}

TEST_F(CompressedRecoveryFaults, CancelDuringPauseWritesNothing) {
  MakeArchive("");
  const auto before = cards_->ReadWholeFile("target.img");
  ASSERT_TRUE(testing::ProbeForRecovery(cards_->Path("image.zip")));
  TransferPaused = 1;
  const uint64_t since = GatePausedPolls();
  testing::BeginRecovery(2, cards_->Path("image.zip"), true, CardKindCFast, StartupModeSize,
                         40 * MiB);
  ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
  EXPECT_EQ(RecoveryRemaining.load(), 40 * MiB);
  RecoveryRemaining = 0;
  CancelEvent.Set();
  Outcome r = testing::WaitForRecovery();
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.counter, 0u);
  EXPECT_TRUE(cards_->ReadWholeFile("target.img") == before);
}

}  // namespace
}  // namespace orvane
