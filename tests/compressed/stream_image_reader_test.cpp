// Risk: an xz, Zstandard or bzip2 image (made by the real tools) read into bytes it does not
// hold, cut at a stream's or a block's boundary, read past the size it records or the limit
// it was opened with, or reaching its end as a success where its data is damaged, its check
// fails, it ends early or something follows its last stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/image_reader.h"
#include "engine/transfer_state.h"
#include "imageformat/image_probe.h"
#include "tests/compressed/compressed_support.h"
#include "tests/imageformat/stream_tools.h"

namespace orvane {
namespace {

using testing::Bytes;
using testing::CardLikeBytes;
using testing::MadeBy;
using testing::MemoryFile;
using testing::Reading;
using testing::ReadThrough;

constexpr size_t MiB = 1024 * 1024;
constexpr size_t kSmall = 3 * MiB + 777;
constexpr size_t kLarge = 17 * MiB + 1234;  // more than one block of TransferChunkSize

void Intact(Bytes&) {}
void FlipInTheMiddle(Bytes& b) { b[b.size() / 2] ^= 0x10; }
void CutTenBytes(Bytes& b) { b.resize(b.size() - 10); }
void AppendGarbage(Bytes& b) {
  for (char c : std::string("garbage after the last stream")) b.push_back(static_cast<uint8_t>(c));
}
// The content size a zstd frame records (a 4-byte field right after the frame's header
// descriptor and window byte, as `zstd -c file` writes it for these sizes) made one less.
void RecordOneByteLess(Bytes& b) {
  ASSERT_EQ(b[4] >> 6, 2) << "expected a 4-byte content size field";
  uint32_t size = b[6] | b[7] << 8 | b[8] << 16 | static_cast<uint32_t>(b[9]) << 24;
  --size;
  for (int i = 0; i < 4; ++i) b[6 + i] = static_cast<uint8_t>(size >> (8 * i));
}

struct StreamCase {
  const char* name;
  const char* command;  // makes the image's file from {in}, which holds the image
  size_t size;          // of the image
  // The file changed after it was classified (the probe saw the intact one).
  void (*damage)(Bytes&);
  // Added to the size the image records (known), or to the limit it is opened with.
  int64_t bound_change;
  const char* failure;  // nullptr: the image is read whole
  int copies = 1;       // the command compresses the image this many times, one after another
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

const StreamCase kCases[] = {
    // Whole images, exactly.
    {"XzSingleBlock", "xz -T1 -1 -c {in} > {out}", kSmall, Intact, 0, nullptr},
    {"XzSeveralBlocksDecodedOnTwoThreads", "xz -T2 -1 --block-size=1MiB -c {in} > {out}", kLarge,
     Intact, 0, nullptr},
    {"XzSha256Check", "xz -T1 -1 --check=sha256 -c {in} > {out}", kSmall, Intact, 0, nullptr},
    {"XzConcatenatedStreams", "xz -1 -c {in} > {out} && xz -T2 -1 --block-size=1MiB -c {in} >> {out}",
     kSmall, Intact, 0, nullptr, 2},
    {"ZstdFromAFile", "zstd -q -c {in} > {out}", kLarge, Intact, 0, nullptr},
    {"ZstdFromAPipe", "zstd -q -c < {in} > {out}", kSmall, Intact, 0, nullptr},
    {"ZstdWithoutChecksum", "zstd -q --no-check -c {in} > {out}", kSmall, Intact, 0, nullptr},
    {"ZstdFramesFromAFileAndAPipe", "zstd -q -c {in} > {out} && zstd -q -c < {in} >> {out}", kSmall,
     Intact, 0, nullptr, 2},
    {"Bzip2", "bzip2 -c {in} > {out}", kSmall, Intact, 0, nullptr},
    {"Bzip2ConcatenatedStreams", "bzip2 -c {in} > {out} && bzip2 -1 -c {in} >> {out}", kSmall,
     Intact, 0, nullptr, 2},

    // Damaged data and failed checks.
    {"XzFlippedByteFails", "xz -T2 -1 --block-size=1MiB -c {in} > {out}", kSmall, FlipInTheMiddle,
     0, "xz image is damaged"},
    {"XzSha256FlippedByteFails", "xz -T1 -1 --check=sha256 -c {in} > {out}", kSmall,
     FlipInTheMiddle, 0, "xz image is damaged"},
    {"ZstdFlippedByteFails", "zstd -q -c {in} > {out}", kSmall, FlipInTheMiddle, 0,
     "Zstandard image is damaged"},
    {"ZstdFrameShorterThanItsRecordedSizeFails", "zstd -q -c {in} > {out}", kSmall,
     RecordOneByteLess, 0, "Zstandard image is damaged"},
    {"Bzip2FlippedByteFails", "bzip2 -c {in} > {out}", kSmall, FlipInTheMiddle, 0,
     "bzip2 image is damaged"},

    // Cut short.
    {"XzCutShortFails", "xz -1 -c {in} > {out}", kSmall, CutTenBytes, 0, "ends before"},
    {"ZstdCutShortFails", "zstd -q -c {in} > {out}", kSmall, CutTenBytes, 0, "ends before"},
    {"Bzip2CutShortFails", "bzip2 -c {in} > {out}", kSmall, CutTenBytes, 0, "ends before"},

    // Something after the last stream.
    {"XzTrailingGarbageFails", "xz -1 -c {in} > {out}", kSmall, AppendGarbage, 0,
     "xz image is damaged"},
    {"ZstdTrailingGarbageFails", "zstd -q -c {in} > {out}", kSmall, AppendGarbage, 0,
     "Zstandard image is damaged"},
    {"Bzip2TrailingGarbageFails", "bzip2 -c {in} > {out}", kSmall, AppendGarbage, 0,
     "something other than a bzip2 stream"},

    // Longer than it may be: never a byte past the bound.
    {"XzLongerThanItsIndexSaysFails", "xz -T2 -1 --block-size=1MiB -c {in} > {out}", kLarge,
     Intact, -1, "longer than the 17827025 bytes it records"},
    {"XzShorterThanItsIndexSaysFails", "xz -1 -c {in} > {out}", kSmall, Intact, 1,
     "holds 3146505 of the 3146506 bytes"},
    {"ZstdFromAPipeLongerThanTheLimitFails", "zstd -q -c < {in} > {out}", kSmall, Intact, -1,
     "longer than the 3146504 bytes that can be written"},
    {"Bzip2LongerThanTheLimitFails", "bzip2 -c {in} > {out}", kLarge, Intact, -1,
     "longer than the 17827025 bytes that can be written"},
};

class StreamImageReaderTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamImageReaderTable, GivesTheImageExactlyOrSaysWhatIsWrong) {
  const StreamCase& c = GetParam();
  Bytes data = CardLikeBytes(c.size, 11);
  Bytes file = MadeBy(c.command, data);
  ASSERT_FALSE(file.empty());
  if (c.copies == 2) data.insert(data.end(), data.begin(), data.end());

  ImageClass image;
  {
    MemoryFile intact(file);
    ASSERT_TRUE(ClassifyImageHandle(intact, file.size(), &image).ok());
  }
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  uint64_t limit = data.size();
  if (image.size_known) {
    ASSERT_EQ(image.image_size, data.size());
    image.image_size += c.bound_change;
  } else {
    limit += c.bound_change;
  }
  c.damage(file);
  MemoryFile damaged(file);
  const Reading r = ReadThrough(damaged, image, limit);

  if (c.failure) {
    ASSERT_FALSE(r.end.ok()) << "the image reached its end as a whole one";
    EXPECT_NE(r.end.message().find(c.failure), std::string::npos) << r.end.message();
  } else {
    ASSERT_TRUE(r.end.ok()) << r.end.message();
    EXPECT_EQ(r.bytes.size(), data.size());
    EXPECT_EQ(r.file_bytes_read, file.size());
  }
  EXPECT_LE(r.bytes.size(), image.size_known ? image.image_size : limit);
  ASSERT_LE(r.bytes.size(), data.size());
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin())) << "bytes not in the image";
  for (uint32_t block : r.blocks) EXPECT_LE(block, TransferChunkSize);
  if (c.size == kLarge && !c.failure) EXPECT_GT(r.blocks.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamImageReaderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
