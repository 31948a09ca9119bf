// Risk: an image reader that gives bytes the image does not hold, gives more than the image
// declares or the card can take, or reaches its end as a success for a ZIP entry or gzip
// member whose CRC-32 or size is wrong, whose data is broken, cut or followed by garbage, or
// whose stream is longer or shorter than its header says; or a raw image file that ends
// early taken for a whole image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/decode_ahead.h"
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

void Patch16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kDataOffset = 30 + 8;  // the entry data's offset: header and "card.bin"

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

// `data` stored (method 0) in a one-entry archive's local header.
std::vector<uint8_t> StoredArchive(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> zip = ZlibArchive({1});
  zip.resize(kDataOffset);
  Patch16(zip, 8, 0);  // the method
  Patch32(zip, 14, testing::ZipCrc(data));
  Patch32(zip, 18, static_cast<uint32_t>(data.size()));
  Patch32(zip, 22, static_cast<uint32_t>(data.size()));
  zip.insert(zip.end(), data.begin(), data.end());
  return zip;
}

// One gzip member of `data` written by zlib itself; `full_header` adds every optional
// header field: extra field, name, comment and header CRC.
std::vector<uint8_t> ZlibGzipMember(const uint8_t* data, size_t size, bool full_header = false) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  Bytef extra[] = {'O', 'V', 3, 0, 1, 2, 3};
  Bytef name[] = "card.img";
  Bytef comment[] = "a card";
  if (full_header) {
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.name = name;
    header.comment = comment;
    header.hcrc = 1;
    EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
  }
  std::vector<uint8_t> member(deflateBound(&z, size) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = member.data();
  z.avail_out = static_cast<uInt>(member.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  member.resize(z.total_out);
  deflateEnd(&z);
  return member;
}

std::vector<uint8_t> GzipFile(const std::vector<uint8_t>& data) {
  return ZlibGzipMember(data.data(), data.size());
}

// Members as `cat a.gz b.gz c.gz` joins them, one of them empty; their lengths are no
// multiple of the block the reader gives.
constexpr size_t kFirstMember = 5 * MiB + 7;
std::vector<uint8_t> GzipMembers(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file = ZlibGzipMember(data.data(), kFirstMember);
  const std::vector<uint8_t> empty = ZlibGzipMember(data.data(), 0);
  const std::vector<uint8_t> rest =
      ZlibGzipMember(data.data() + kFirstMember, data.size() - kFirstMember, true);
  file.insert(file.end(), empty.begin(), empty.end());
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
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

// The forms an image is held in, each made here without the program's own writers.
enum class Form { Raw, ZipDeflated, ZipStored, Gzip, GzipMembers };

struct ReaderCase {
  const char* name;
  Form form;
  // The image's bytes, and the file that holds them (raw: the bytes themselves).
  std::vector<uint8_t> (*data)();
  // `mark`: a ZIP entry's compressed size; a gzip file's end of its first member.
  void (*damage)(std::vector<uint8_t>& file, uint64_t mark);
  uint64_t declared_raw_size;  // raw: the size the image is read at (0: the file's length)
  const char* failure;         // nullptr: the reader reaches its end
  int64_t given;               // bytes given before the end or failure; -1: some prefix
  std::vector<uint32_t> blocks;  // the block lengths, when they are known
  uint64_t limit = 0;  // gzip: the most the card takes (0: kCardLimit)
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> Card() { return CardLikeBytes(20 * MiB + 1536, 7); }
std::vector<uint8_t> Pattern() { return PatternBytes(40 * MiB + 512, 8); }
void Intact(std::vector<uint8_t>&, uint64_t) {}
constexpr size_t kData = kDataOffset;
constexpr uint64_t kCardLimit = 64 * MiB;  // more than any image here
constexpr uint64_t kCard = 20 * MiB + 1536;
void Append(std::vector<uint8_t>& b, std::initializer_list<uint8_t> bytes) {
  b.insert(b.end(), bytes.begin(), bytes.end());
}
bool IsZip(Form f) { return f == Form::ZipDeflated || f == Form::ZipStored; }
bool IsGzip(Form f) { return f == Form::Gzip || f == Form::GzipMembers; }

const ReaderCase kCases[] = {
    {"RawImageInBlocksOfAChunk", Form::Raw, Pattern, Intact, 0, nullptr, 40 * MiB + 512,
     {16 * MiB, 16 * MiB, 8 * MiB + 512}},
    {"RawFileEndingBeforeItsSizeFails", Form::Raw, Pattern, Intact, 48 * MiB, "ended after",
     32 * MiB, {16 * MiB, 16 * MiB}},
    {"CompressedByZlibInBlocksOfAChunk", Form::ZipDeflated, Card, Intact, 0, nullptr, kCard,
     {16 * MiB, 4 * MiB + 1536}},
    {"CrcMismatchFailsAtTheEnd", Form::ZipDeflated, Card,
     [](auto& b, uint64_t) { Patch32(b, 14, static_cast<uint32_t>(LittleEndian(b, 14, 4) ^ 1)); },
     0, "CRC-32", kCard, {}},
    {"BrokenDeflateDataFails", Form::ZipDeflated, Card,
     [](auto& b, uint64_t csize) {
       for (uint64_t i = 0; i < csize; ++i) b[kData + i] = static_cast<uint8_t>(0xFF - i * 7);
     },
     0, "cannot be decoded", 0, {}},
    // Never a byte past the declared size: the block that would pass it is not given.
    {"StreamLongerThanDeclaredFailsBeforeItsSurplus", Form::ZipDeflated, Card,
     [](auto& b, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) - 3 * MiB)); },
     0, "longer than", 16 * MiB, {16 * MiB}},
    {"StreamShorterThanDeclaredFailsAtTheEnd", Form::ZipDeflated, Card,
     [](auto& b, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) + 4 * MiB)); },
     0, "holds 20973056 of the 25167360 bytes", kCard, {}},
    {"DeflateDataRunningOutFails", Form::ZipDeflated, Card,
     [](auto& b, uint64_t csize) { Patch32(b, 18, static_cast<uint32_t>(csize / 2)); }, 0,
     "ends before its stream does", -1, {}},

    // A stored entry: its bytes as they are, checked at the end as a deflated one.
    {"StoredEntryInBlocksOfAChunk", Form::ZipStored, Card, Intact, 0, nullptr, kCard,
     {16 * MiB, 4 * MiB + 1536}},
    // The check comes before the last block is given.
    {"StoredEntryWithFlippedByteFailsItsCrc", Form::ZipStored, Card,
     [](auto& b, uint64_t) { b[kData + 17 * MiB] ^= 0x10; }, 0, "CRC-32", 16 * MiB, {}},
    {"StoredEntryWhoseSizesDifferIsRefused", Form::ZipStored, Card,
     [](auto& b, uint64_t) { Patch32(b, 22, static_cast<uint32_t>(LittleEndian(b, 22, 4) + 1)); },
     0, "stored entry", 0, {}},

    // gzip: one member or several, read whole and checked member by member.
    {"GzipInBlocksOfAChunk", Form::Gzip, Card, Intact, 0, nullptr, kCard,
     {16 * MiB, 4 * MiB + 1536}},
    {"GzipMembersFillWholeBlocksAcrossTheirBounds", Form::GzipMembers, Card, Intact, 0, nullptr,
     kCard, {16 * MiB, 4 * MiB + 1536}},
    {"GzipZeroPaddingAfterTheLastMemberIsAccepted", Form::Gzip, Card,
     [](auto& b, uint64_t) { b.resize(b.size() + 5000, 0); }, 0, nullptr, kCard, {}},
    {"GzipImageOfExactlyTheLimitIsWhole", Form::Gzip, Card, Intact, 0, nullptr, kCard, {},
     kCard},
    {"GzipLongerThanTheLimitFailsBeforeItsSurplus", Form::GzipMembers, Card, Intact, 0,
     "longer than the 16777316 bytes", 16 * MiB, {16 * MiB}, 16 * MiB + 100},
    {"GzipOneByteOverTheLimitFails", Form::Gzip, Card, Intact, 0, "longer than", 16 * MiB,
     {16 * MiB}, kCard - 1},
    {"GzipFlippedDataByteFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { b[b.size() - 2000] ^= 0x04; }, 0, "gzip file is damaged", 16 * MiB,
     {}},
    {"GzipCrcWrongFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { b[b.size() - 8] ^= 1; }, 0, "has the CRC-32", 16 * MiB, {}},
    {"GzipLastIsizeWrongFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { b[b.size() - 4] ^= 1; }, 0, "where it records", 16 * MiB, {}},
    {"GzipFirstMemberIsizeWrongFails", Form::GzipMembers, Card,
     [](auto& b, uint64_t first_end) { b[first_end - 1] ^= 0x80; }, 0,
     "member 1 holds 5242887 bytes", 0, {}},
    {"GzipHeaderCrcWrongFails", Form::GzipMembers, Card,
     // The third member carries every optional field; its header CRC ends its header.
     [](auto& b, uint64_t first_end) { b[first_end + 20 + 10 + 2 + 7 + 9 + 7] ^= 1; }, 0,
     "member 3's header has the CRC-16", 0, {}},
    {"GzipReservedFlagInALaterMemberFails", Form::GzipMembers, Card,
     [](auto& b, uint64_t first_end) { b[first_end + 3] |= 0x20; }, 0, "reserved flags", 0, {}},
    {"GzipCutInsideTheDeflateDataFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { b.resize(b.size() / 2); }, 0, "ends inside member 1's deflate data",
     -1, {}},
    {"GzipCutInsideTheTrailerFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { b.resize(b.size() - 3); }, 0, "ends inside member 1's trailer",
     16 * MiB, {}},
    {"GzipGarbageAfterTheLastMemberFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { Append(b, {'x'}); }, 0, "not a gzip member", 16 * MiB, {}},
    {"GzipZerosThenGarbageFail", Form::Gzip, Card,
     [](auto& b, uint64_t) { Append(b, {0, 0, 0, 1}); }, 0, "not a gzip member", 16 * MiB, {}},
    {"GzipMemberCutInItsHeaderFails", Form::Gzip, Card,
     [](auto& b, uint64_t) { Append(b, {0x1F, 0x8B}); }, 0, "ends inside member 2's header",
     16 * MiB, {}},
};

std::vector<uint8_t> FileOf(Form form, const std::vector<uint8_t>& data, uint64_t* mark) {
  std::vector<uint8_t> file;
  switch (form) {
    case Form::Raw:
      return data;
    case Form::ZipDeflated:
      file = ZlibArchive(data);
      *mark = LittleEndian(file, 18, 4);
      return file;
    case Form::ZipStored:
      file = StoredArchive(data);
      *mark = LittleEndian(file, 18, 4);
      return file;
    case Form::Gzip:
      file = GzipFile(data);
      *mark = file.size();
      return file;
    case Form::GzipMembers:
      *mark = ZlibGzipMember(data.data(), kFirstMember).size();
      return GzipMembers(data);
  }
  return file;
}

class ImageReaderTable
    : public ::testing::TestWithParam<std::tuple<ReaderCase, CodecKind>> {};

TEST_P(ImageReaderTable, GivesTheImageInOrderOrSaysWhatIsWrong) {
  const auto& [c, codec] = GetParam();
  CodecScope scope(codec);
  const std::vector<uint8_t> data = c.data();
  uint64_t mark = 0;
  std::vector<uint8_t> bytes = FileOf(c.form, data, &mark);
  c.damage(bytes, mark);

  ImageClass image;
  MemoryFile file(bytes);
  if (c.form != Form::Raw) {
    ASSERT_TRUE(ClassifyImageHandle(file, bytes.size(), &image).ok());
    ASSERT_EQ(image.kind, ImageKind::Compressed);
    ASSERT_TRUE(file.Seek(0, SeekFrom::Begin).ok());
  } else {
    image.file_length = c.declared_raw_size ? c.declared_raw_size : data.size();
    image.image_size = image.file_length;
  }
  const uint64_t limit = IsGzip(c.form) ? (c.limit ? c.limit : kCardLimit) : image.image_size;
  const Reading r = ReadThrough(file, image, limit);

  if (c.failure) {
    ASSERT_FALSE(r.end.ok()) << "the damaged image reached its end as a whole one";
    EXPECT_NE(r.end.message().find(c.failure), std::string::npos) << r.end.message();
  } else {
    EXPECT_TRUE(r.end.ok()) << r.end.message();
    // The whole file was read: a gzip file to its end, padding included.
    EXPECT_EQ(r.file_bytes_read, IsGzip(c.form) ? bytes.size()
                                 : IsZip(c.form) ? mark
                                                 : image.file_length);
  }
  if (c.given >= 0) {
    EXPECT_EQ(r.bytes.size(), static_cast<size_t>(c.given));
  }
  EXPECT_LE(r.bytes.size(), IsZip(c.form) ? LittleEndian(bytes, 22, 4)
                            : IsGzip(c.form) ? limit
                                             : image.file_length);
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

// A caller that stops after a block (a cancel, a disk that fails) while the next block is
// being decoded ahead: the blocks given are the card's, and destroying the reader ends the
// decoding thread (a hang here never returns).
TEST(ImageReader, CallerStoppingWhileTheNextBlockIsDecodedAheadEndsTheReader) {
  const std::vector<uint8_t> card = CardLikeBytes(40 * MiB, 4);
  const std::vector<uint8_t> zip = BackupArchive(card);
  for (int taken : {0, 1, 2}) {
    MemoryFile file(zip);
    ImageClass image;
    ASSERT_TRUE(ClassifyImageHandle(file, zip.size(), &image).ok());
    ASSERT_TRUE(file.Seek(0, SeekFrom::Begin).ok());
    std::unique_ptr<ImageReader> reader;
    ASSERT_TRUE(OpenImageReader(file, image, image.image_size,
                                ReaderBuffers{RecoveryInBuffer.data(), InflateOutBuffer.data(),
                                              DecodeAheadBuffer()},
                                &reader)
                    .ok());
    uint64_t given = 0;
    for (int i = 0; i < taken; ++i) {
      const uint8_t* data = nullptr;
      uint32_t len = 0;
      ASSERT_TRUE(reader->Next(&data, &len).ok());
      ASSERT_EQ(len, TransferChunkSize);
      EXPECT_TRUE(std::equal(data, data + len, card.begin() + given)) << "block " << i;
      given += len;
    }
    reader.reset();
  }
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
