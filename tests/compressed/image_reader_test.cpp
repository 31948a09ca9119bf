// Risk: an image reader that gives bytes the image does not hold, gives more than the image
// declares, or reaches its end as a success for an archive whose CRC-32 is wrong, whose
// deflate data is broken or runs out, or whose stream is longer or shorter than its header
// says; or a raw image file that ends early taken for a whole image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/image_reader.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "imageformat/image_probe.h"
#include "imageformat/zip_archive.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::CardLikeBytes;
using testing::CodecScope;
using testing::LittleEndian;
using testing::MemoryFile;
using testing::ReadThrough;
using testing::Reading;
using testing::PatternBytes;

constexpr uint64_t MiB = 1024 * 1024;

void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// `data` deflated by zlib itself (raw, level 1) in a one-entry archive's local header.
std::vector<uint8_t> ZlibArchive(const std::vector<uint8_t>& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> deflated(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = deflated.data();
  z.avail_out = static_cast<uInt>(deflated.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  deflated.resize(z.total_out);
  deflateEnd(&z);

  ZipEntry entry;
  entry.name = "card.bin";
  entry.uncompressed_size = data.size();
  std::vector<uint8_t> zip(LocalHeaderSize(entry));
  EncodeLocalHeader(entry, zip.data());
  Patch32(zip, 14, testing::ZipCrc(data));
  Patch32(zip, 18, static_cast<uint32_t>(deflated.size()));
  zip.insert(zip.end(), deflated.begin(), deflated.end());
  return zip;
}

// The archive the program's own compressed backup makes of a card holding `data`.
std::vector<uint8_t> BackupArchive(const std::vector<uint8_t>& data) {
  testing::SimulatedCards cards("disk 1 file=card.img size=" + std::to_string(data.size()) +
                                " removable=yes\n");
  cards.WriteFile("card.img", 0, data);
  const testing::Outcome b = testing::RunBackup(1, cards.Path("card.zip"), true, CardKindCFast,
                                                StartupModeAll, 0);
  EXPECT_FALSE(b.failed) << b.error;
  return cards.ReadWholeFile("card.zip");
}

struct ReaderCase {
  const char* name;
  bool compressed;
  // The image's bytes, and the file that holds them (raw: the bytes themselves).
  std::vector<uint8_t> (*data)();
  void (*damage)(std::vector<uint8_t>& file, uint64_t csize);
  uint64_t declared_raw_size;  // raw: the size the image is read at (0: the file's length)
  const char* failure;         // nullptr: the reader reaches its end
  int64_t given;               // bytes given before the end or failure; -1: some prefix
  std::vector<uint32_t> blocks;  // the block lengths, when they are known
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> Card() { return CardLikeBytes(20 * MiB + 1536, 7); }
std::vector<uint8_t> Pattern() { return PatternBytes(40 * MiB + 512, 8); }
void Intact(std::vector<uint8_t>&, uint64_t) {}
constexpr size_t kData = 30 + 8;  // the deflate data's offset: header and "card.bin"

const ReaderCase kCases[] = {
    {"RawImageInBlocksOfAChunk", false, Pattern, Intact, 0, nullptr, 40 * MiB + 512,
     {16 * MiB, 16 * MiB, 8 * MiB + 512}},
    {"RawFileEndingBeforeItsSizeFails", false, Pattern, Intact, 48 * MiB, "ended after",
     32 * MiB, {16 * MiB, 16 * MiB}},
    {"CompressedByZlibInBlocksOfAChunk", true, Card, Intact, 0, nullptr, 20 * MiB + 1536,
     {16 * MiB, 4 * MiB + 1536}},
    {"CrcMismatchFailsAtTheEnd", true, Card,
     [](auto& b, uint64_t) { Patch32(b, 14, static_cast<uint32_t>(LittleEndian(b, 14, 4) ^ 1)); },
     0, "CRC-32", 20 * MiB + 1536, {}},
    {"BrokenDeflateDataFails", true, Card,
     [](auto& b, uint64_t csize) {
       for (uint64_t i = 0; i < csize; ++i) b[kData + i] = static_cast<uint8_t>(0xFF - i * 7);
     },
     0, "cannot be decoded", 0, {}},
    // Never a byte past the declared size: the block that would pass it is not given.
    {"StreamLongerThanDeclaredFailsBeforeItsSurplus", true, Card,
     [](auto& b, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) - 3 * MiB)); },
     0, "longer than", 16 * MiB, {16 * MiB}},
    {"StreamShorterThanDeclaredFailsAtTheEnd", true, Card,
     [](auto& b, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) + 4 * MiB)); },
     0, "holds 20973056 of the 25167360 bytes", 20 * MiB + 1536, {}},
    {"DeflateDataRunningOutFails", true, Card,
     [](auto& b, uint64_t csize) { Patch32(b, 18, static_cast<uint32_t>(csize / 2)); }, 0,
     "ends before its stream does", -1, {}},
};

class ImageReaderTable
    : public ::testing::TestWithParam<std::tuple<ReaderCase, CodecKind>> {};

TEST_P(ImageReaderTable, GivesTheImageInOrderOrSaysWhatIsWrong) {
  const auto& [c, codec] = GetParam();
  CodecScope scope(codec);
  const std::vector<uint8_t> data = c.data();
  std::vector<uint8_t> bytes = c.compressed ? ZlibArchive(data) : data;
  if (c.compressed) c.damage(bytes, LittleEndian(bytes, 18, 4));

  ImageClass image;
  MemoryFile file(bytes);
  if (c.compressed) {
    ASSERT_TRUE(ClassifyImageHandle(file, bytes.size(), &image).ok());
    ASSERT_EQ(image.kind, ImageKind::Compressed);
    ASSERT_TRUE(file.Seek(0, SeekFrom::Begin).ok());
  } else {
    image.file_length = c.declared_raw_size ? c.declared_raw_size : data.size();
    image.image_size = image.file_length;
  }
  const Reading r = ReadThrough(file, image, image.image_size);

  if (c.failure) {
    ASSERT_FALSE(r.end.ok()) << "the damaged image reached its end as a whole one";
    EXPECT_NE(r.end.message().find(c.failure), std::string::npos) << r.end.message();
  } else {
    EXPECT_TRUE(r.end.ok()) << r.end.message();
  }
  if (c.given >= 0) {
    EXPECT_EQ(r.bytes.size(), static_cast<size_t>(c.given));
  }
  EXPECT_LE(r.bytes.size(), c.compressed ? LittleEndian(bytes, 22, 4) : image.file_length);
  ASSERT_LE(r.bytes.size(), data.size());
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin())) << "bytes not in the image";
  if (!c.blocks.empty()) {
    EXPECT_EQ(r.blocks, c.blocks);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageReaderTable,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::ValuesIn(testing::BuiltCodecKinds())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == CodecKind::Isal ? "_isal" : "_zlib");
    });

// The program's own backup deflates on two threads in pieces joined by sync flushes: the
// reader gives back exactly the card, and its end checks the recorded size and CRC-32.
TEST(ImageReader, ArchiveOfTheProgramsOwnBackupGivesBackTheCard) {
  const std::vector<uint8_t> card = CardLikeBytes(36 * MiB, 9);
  const std::vector<uint8_t> zip = BackupArchive(card);
  MemoryFile file(zip);
  ImageClass image;
  ASSERT_TRUE(ClassifyImageHandle(file, zip.size(), &image).ok());
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  const Reading r = ReadThrough(file, image, image.image_size);
  EXPECT_TRUE(r.end.ok()) << r.end.message();
  EXPECT_TRUE(r.bytes == card);
}

TEST(ImageReader, FileThatIsNotAnImageHasNoReader) {
  MemoryFile file(std::vector<uint8_t>(64, 0));
  ImageClass image;
  image.kind = ImageKind::NotUsable;
  image.reason = NotUsableReason::Gzip;
  const Reading r = ReadThrough(file, image, image.image_size);
  EXPECT_FALSE(r.end.ok());
  EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
}  // namespace orvane
