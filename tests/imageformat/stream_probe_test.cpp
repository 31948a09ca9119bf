// Risk: an xz or Zstandard file made by the real tools measured at the wrong length (a card
// planned too small or too large), a length called known where the file does not record it,
// or a file whose records are cut or damaged accepted for writing.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imageformat/image_probe.h"
#include "storage/posix/posix_file.h"
#include "tests/imageformat/stream_tools.h"
#include "tests/support/card_like_bytes.h"

namespace orvane {
namespace {

using testing::Bytes;
using testing::MadeBy;
using testing::CardLikeBytes;

// The extra 777 bytes keep the sample from being a whole number of blocks: cut at 256 KiB it gives
// twelve full blocks and one of 777 bytes, so a length rounded to blocks would not match.
constexpr size_t kSize = 3 * 1024 * 1024 + 777;

ImageClass ClassifyBytes(const Bytes& bytes) {
  const std::string path = testing::ScratchDirectory() + "/probed";
  {
    // The inner scope closes the stream, so its buffered bytes are in the file before it is opened
    // for reading.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::unique_ptr<PosixFile> file;
  EXPECT_TRUE(PosixFile::Open(path, O_RDONLY, 0, false, &file).ok());
  ImageClass image;
  EXPECT_TRUE(ClassifyImageHandle(*file, bytes.size(), &image).ok());
  return image;
}

// The size of a Zstandard frame header that begins at `at`.
size_t ZstdHeaderSize(const Bytes& b, size_t at) {
  const uint8_t d = b[at + 4];
  const bool single = d & 0x20;
  const size_t dictionary[] = {0, 1, 2, 4}, content[] = {0, 2, 4, 8};
  // A size flag of 0 means no content size field, except in a single-segment frame, where the
  // field is one byte.
  const size_t content_field = (d >> 6) == 0 && single ? 1 : content[d >> 6];
  // Magic and descriptor take 5 bytes, and a window byte follows unless the frame is
  // single-segment. A descriptor of 0x84 gives 5 + 1 + 0 + 4 = 10, the offset of the first block
  // header.
  return 5 + (single ? 0 : 1) + dictionary[d & 3] + content_field;
}

void Intact(Bytes&) {}
// Needs at least ten bytes: the unsigned subtraction would wrap on a shorter file.
void CutTenBytes(Bytes& b) { b.resize(b.size() - 10); }
void AppendGarbage(Bytes& b) {
  for (char c : std::string("garbage after the last stream")) b.push_back(static_cast<uint8_t>(c));
}

struct ProbeCase {
  const char* name;
  const char* command;
  void (*damage)(Bytes&);
  ImageKind kind;
  NotUsableReason reason;
  ImageFormat format;
  // False with a nonzero `image_size` means the size is only a lower bound, as where one of two
  // frames records its length.
  bool size_known;
  uint64_t image_size;  // in multiples of kSize: the images are the sample, repeated
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

constexpr ImageKind kUsable = ImageKind::Compressed;
constexpr ImageKind kRefused = ImageKind::NotUsable;
using F = ImageFormat;
using R = NotUsableReason;

// The single-byte damages each aim at one field. Twenty bytes from the end of an xz file lies in
// the index, just before its 4-byte CRC and the 12-byte footer. In a Zstandard block header, 0x06
// sets both type bits to the reserved value 3, and 0xFF in the third byte makes the 21-bit size at
// least 0x1FE000, far above the 128 KiB limit.
const ProbeCase kCases[] = {
    {"XzSingleBlock", "xz -T1 -1 -c {in} > {out}", Intact, kUsable, R::None, F::Xz, true, 1},
    {"XzSeveralBlocks", "xz -T2 -1 --block-size=256KiB -c {in} > {out}", Intact, kUsable, R::None,
     F::Xz, true, 1},
    {"XzConcatenatedStreamsCountTogether", "xz -1 -c {in} > {out} && xz -1 -c {in} >> {out}",
     Intact, kUsable, R::None, F::Xz, true, 2},
    {"XzStreamPaddingBetweenStreams",
     "xz -1 -c {in} > {out} && printf '\\000\\000\\000\\000' >> {out} && xz -1 -c {in} >> {out}",
     Intact, kUsable, R::None, F::Xz, true, 2},
    {"XzCutShortIsRefused", "xz -1 -c {in} > {out}", CutTenBytes, kRefused, R::XzIndexUnreadable,
     F::Xz, false, 0},
    {"XzTrailingGarbageIsRefused", "xz -1 -c {in} > {out}", AppendGarbage, kRefused,
     R::XzIndexUnreadable, F::Xz, false, 0},
    {"XzDamagedIndexIsRefused", "xz -1 -c {in} > {out}", [](Bytes& b) { b[b.size() - 20] ^= 0x55; },
     kRefused, R::XzIndexUnreadable, F::Xz, false, 0},

    {"ZstdFromAFileRecordsItsSize", "zstd -q -c {in} > {out}", Intact, kUsable, R::None, F::Zstd,
     true, 1},
    {"ZstdFromAPipeRecordsNoSize", "zstd -q -c < {in} > {out}", Intact, kUsable, R::None, F::Zstd,
     false, 0},
    {"ZstdWithoutChecksum", "zstd -q --no-check -c {in} > {out}", Intact, kUsable, R::None, F::Zstd,
     true, 1},
    {"ZstdFramesWithAndWithoutSizeGiveTheLeastSize",
     "zstd -q -c {in} > {out} && zstd -q -c < {in} >> {out}", Intact, kUsable, R::None, F::Zstd,
     false, 1},
    {"ZstdSkippableFrameIsSkipped",
     "printf '\\120\\052\\115\\030\\004\\000\\000\\000abcd' > {out} && zstd -q -c {in} >> {out}",
     Intact, kUsable, R::None, F::Zstd, true, 1},
    {"ZstdCutShortIsRefused", "zstd -q -c {in} > {out}", CutTenBytes, kRefused,
     R::ZstdFramesDamaged, F::Zstd, false, 0},
    {"ZstdTrailingGarbageIsRefused", "zstd -q -c {in} > {out}", AppendGarbage, kRefused,
     R::ZstdFramesDamaged, F::Zstd, false, 0},
    {"ZstdReservedDescriptorBitIsRefused", "zstd -q -c {in} > {out}", [](Bytes& b) { b[4] |= 0x08; },
     kRefused, R::ZstdFramesDamaged, F::Zstd, false, 0},
    {"ZstdReservedBlockTypeIsRefused", "zstd -q -c {in} > {out}",
     [](Bytes& b) { b[ZstdHeaderSize(b, 0)] |= 0x06; }, kRefused, R::ZstdFramesDamaged, F::Zstd,
     false, 0},
    {"ZstdBlockAboveTheLargestBlockSizeIsRefused", "zstd -q -c {in} > {out}",
     [](Bytes& b) { b[ZstdHeaderSize(b, 0) + 2] = 0xFF; }, kRefused, R::ZstdFramesDamaged, F::Zstd,
     false, 0},

    {"Bzip2RecordsNoSize", "bzip2 -c {in} > {out}", Intact, kUsable, R::None, F::Bzip2, false, 0},
};

class StreamProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StreamProbe, LengthFromTheFilesOwnRecordsOrRefused) {
  const ProbeCase& c = GetParam();
  // Every case asks for the same sample, so cases with the same command can share one cached file.
  // The damage is done to this copy in memory, which leaves the cached file as the tool made it.
  Bytes file = MadeBy(c.command, CardLikeBytes(kSize, 3));
  // Stops before the damage functions, which index and shrink the file without checking its
  // length.
  ASSERT_FALSE(file.empty());
  c.damage(file);
  const ImageClass image = ClassifyBytes(file);
  EXPECT_EQ(image.kind, c.kind);
  EXPECT_EQ(image.reason, c.reason);
  EXPECT_EQ(image.format, c.format);
  EXPECT_EQ(image.size_known, c.size_known);
  // A multiple of 2 expects 6293010 bytes; 0 requires that a length with no lower bound is
  // reported as zero.
  EXPECT_EQ(image.image_size, c.image_size * kSize);
  EXPECT_EQ(image.file_length, file.size());
}

INSTANTIATE_TEST_SUITE_P(Table, StreamProbe, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
