// Risk: a worker or the verification that reads, writes or compares the wrong disk bytes:
// a chunk sequence with a chunk too many, too few or too long, a gap skipped at the wrong
// point or twice, a tail that does not end on the disk's last byte, or an image block that
// is not cut where the tail begins. Every expected offset below is worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "engine/transfer_layout.h"

namespace orvane {

void PrintTo(const TransferChunk& c, std::ostream* os) {
  *os << "{image " << c.image_offset << ", disk " << c.disk_offset << ", len " << c.len
      << ", skip " << c.skip << "}";
}

void PrintTo(const DiskRange& r, std::ostream* os) {
  *os << "{image " << r.image_offset << ", disk " << r.disk_offset << ", len " << r.len << "}";
}

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint32_t kChunk = 16 * MiB;

struct ChunkCase {
  const char* name;
  uint64_t image, gap, tail;
  size_t count;
  // The sequence's last chunks, in order; every chunk before them is a full chunk at
  // k * 16 MiB on both sides.
  std::vector<TransferChunk> last;
};

void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

const ChunkCase kChunkCases[] = {
    // SD default plan on a 2,000,000,000-byte card: 972 MiB, of which the last 512 bytes are
    // the tail. First part 1,019,215,360 = 60 chunks + 12 MiB - 512; the tail is read from
    // the card's last sector after a skip of 980,784,128 bytes.
    {"SdDefaultPlanOnTwoGigabyteCard", 1019215872, 980784128, 512, 62,
     {{944 * MiB, 944 * MiB, kChunk, 0},
      {960 * MiB, 960 * MiB, 12 * MiB - 512, 0},
      {1019215360, 1999999488, 512, 980784128}}},
    // CFast large plan on a 64 GB card: 31,142,264,832 = 1856 chunks + 3,751,936, no tail;
    // the gap follows the last chunk and nothing is read past it.
    {"CFastLargePlanWithoutTail", 31142264832ull, 64000000000ull - 31142264832ull, 0, 1857,
     {{1855 * 16 * MiB, 1855 * 16 * MiB, kChunk, 0},
      {31138512896ull, 31138512896ull, 3751936, 0}}},
    // CFast small plan: 15,072 MiB = exactly 942 chunks.
    {"CFastSmallPlanOfWholeChunks", 15804137472ull, 15338126848ull, 0, 942,
     {{15787360256ull, 15787360256ull, kChunk, 0}}},
    // The whole card (MODE=ALL): no gap, no tail.
    {"GapZeroWholeCard", 48 * MiB, 0, 0, 3,
     {{16 * MiB, 16 * MiB, kChunk, 0}, {32 * MiB, 32 * MiB, kChunk, 0}}},
    // A tail with nothing to skip is still its own chunk, right after the first part.
    {"TailWithGapZero", 2 * MiB, 0, 512, 2,
     {{0, 0, 2 * MiB - 512, 0}, {2 * MiB - 512, 2 * MiB - 512, 512, 0}}},
    {"ImageShorterThanOneChunk", 640 * 1024, MiB, 0, 1, {{0, 0, 640 * 1024, 0}}},
    {"ImageShorterThanOneChunkWithTail", 640 * 1024, MiB, 512, 2,
     {{0, 0, 640 * 1024 - 512, 0}, {640 * 1024 - 512, 640 * 1024 - 512 + MiB, 512, MiB}}},
    {"ImageOfExactlyOneChunk", 16 * MiB, 8 * MiB, 0, 1, {{0, 0, kChunk, 0}}},
    // One chunk's worth with a tail: the first part falls 512 bytes short of a chunk.
    {"ImageOfExactlyOneChunkWithTail", 16 * MiB, 8 * MiB, 512, 2,
     {{0, 0, kChunk - 512, 0}, {16 * MiB - 512, 24 * MiB - 512, 512, 8 * MiB}}},
    // A first part of exactly one chunk: the tail is the second chunk.
    {"FirstPartOfExactlyOneChunk", 16 * MiB + 512, 8 * MiB, 512, 2,
     {{0, 0, kChunk, 0}, {16 * MiB, 24 * MiB, 512, 8 * MiB}}},
    {"EmptyImage", 0, 4 * MiB, 0, 0, {}},
};

class LayoutChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(LayoutChunks, FirstPartInChunksThenTheGapOnceThenTheTail) {
  const ChunkCase& c = GetParam();
  TransferLayout layout;
  ASSERT_TRUE(TransferLayout::Make(c.image, c.gap, c.tail, &layout).ok());
  const std::vector<TransferChunk> chunks = layout.Chunks();
  ASSERT_EQ(chunks.size(), c.count);
  const size_t full = c.count - c.last.size();
  for (size_t k = 0; k < full; ++k) {
    const TransferChunk expected{k * kChunk, k * kChunk, kChunk, 0};
    ASSERT_EQ(chunks[k], expected) << "chunk " << k;
  }
  for (size_t k = 0; k < c.last.size(); ++k) EXPECT_EQ(chunks[full + k], c.last[k]) << "chunk " << full + k;
  EXPECT_EQ(layout.disk_size(), c.image + c.gap);
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutChunks, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The backup's layout of a whole disk: the image is the disk without the gap.
TEST(LayoutForDisk, SdCardImageIsTheDiskWithoutTheGap) {
  TransferLayout layout;
  ASSERT_TRUE(TransferLayout::ForDisk(2000000000, 980784128, 512, &layout).ok());
  EXPECT_EQ(layout.image_size(), 1019215872u);
  EXPECT_EQ(layout.first_part(), 1019215360u);
  EXPECT_EQ(layout.disk_size(), 2000000000u);
}

struct SplitCase {
  const char* name;
  uint64_t image, gap, tail;
  uint64_t offset;
  uint32_t len;
  std::vector<DiskRange> ranges;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

// An image of 20 MiB + 1536 with a 512-byte tail on a 48 MiB card: first part 20 MiB + 1024,
// gap 28 MiB - 1536, tail on disk bytes 48 MiB - 512 to the end.
constexpr uint64_t kSdImage = 20 * MiB + 1536, kSdGap = 28 * MiB - 1536;

const SplitCase kSplitCases[] = {
    {"BlockWithinTheFirstPartIsOneRange", kSdImage, kSdGap, 512, 0, kChunk,
     {{0, 0, kChunk}}},
    // The last inflated block holds the end of the first part and the whole tail.
    {"TailCutInsideABlock", kSdImage, kSdGap, 512, 16 * MiB, 4 * MiB + 1536,
     {{16 * MiB, 16 * MiB, 4 * MiB + 1024}, {20 * MiB + 1024, 48 * MiB - 512, 512}}},
    {"RangeStartingAtTheTailLiesAfterTheGap", kSdImage, kSdGap, 512, 20 * MiB + 1024, 512,
     {{20 * MiB + 1024, 48 * MiB - 512, 512}}},
    {"RangeInsideTheTail", kSdImage, kSdGap, 512, 20 * MiB + 1124, 100,
     {{20 * MiB + 1124, 48 * MiB - 412, 100}}},
    {"RangeEndingWhereTheTailBeginsIsNotCut", kSdImage, kSdGap, 512, 16 * MiB, 4 * MiB + 1024,
     {{16 * MiB, 16 * MiB, 4 * MiB + 1024}}},
    // An image of exactly one block: the block is cut 512 bytes before its end.
    {"ImageOfExactlyOneBlockWithTail", 16 * MiB, 8 * MiB, 512, 0, kChunk,
     {{0, 0, kChunk - 512}, {16 * MiB - 512, 24 * MiB - 512, 512}}},
    {"WithoutTailNothingIsCut", 20 * MiB, 28 * MiB, 0, 16 * MiB, 4 * MiB,
     {{16 * MiB, 16 * MiB, 4 * MiB}}},
    {"GapZeroKeepsOffsetsButStillCutsAtTheTail", 2 * MiB, 0, 512, 0, 2 * MiB,
     {{0, 0, 2 * MiB - 512}, {2 * MiB - 512, 2 * MiB - 512, 512}}},
};

class LayoutSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LayoutSplit, CutsWhereTheTailBeginsAndPutsTheTailAfterTheGap) {
  const SplitCase& c = GetParam();
  TransferLayout layout;
  ASSERT_TRUE(TransferLayout::Make(c.image, c.gap, c.tail, &layout).ok());
  const DiskRanges ranges = layout.Split(c.offset, c.len);
  EXPECT_EQ(std::vector<DiskRange>(ranges.begin(), ranges.end()), c.ranges);
  for (const DiskRange& r : ranges) {
    EXPECT_EQ(layout.DiskOffset(r.image_offset), r.disk_offset);
    EXPECT_EQ(layout.DiskOffset(r.image_offset + r.len - 1), r.disk_offset + r.len - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutRefusal, GeometryThatCannotBeCopiedIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    bool for_disk;
    uint64_t size, gap, tail;
    const char* says;
  } cases[] = {
      {"image shorter than its tail", false, 100, 0, 512, "shorter than the 512-byte tail"},
      {"tail longer than one chunk", false, 64 * MiB, 0, 16 * MiB + 512, "larger than one chunk"},
      {"image and gap past the largest offset", false, 1024, UINT64_MAX - 512, 0, "largest"},
      {"gap larger than the drive", true, 8 * MiB, 8 * MiB + 512, 0, "do not fit the drive"},
      {"tail in the gap's place", true, 8 * MiB, 8 * MiB, 512, "do not fit the drive"},
      {"drive tail longer than one chunk", true, 64 * MiB, MiB, 16 * MiB + 512, "do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferLayout layout;
    const Status s = c.for_disk ? TransferLayout::ForDisk(c.size, c.gap, c.tail, &layout)
                                : TransferLayout::Make(c.size, c.gap, c.tail, &layout);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find(c.says), std::string::npos) << s.message();
  }
}

}  // namespace
}  // namespace orvane
