// Risk: a foreign, damaged or incomplete file taken for a raw or compressed image (and
// written to a card), a real compressed image or a plain raw image refused, the wrong sizes
// or data offset reported, or reads past the buffers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imageformat/image_probe.h"
#include "storage/posix/posix_file.h"

namespace orvane {
namespace {

using Bytes = std::vector<uint8_t>;

// A local header built field by field, independent of the program's encoder, followed by
// `compressed` bytes standing for the deflate data.
struct Header {
  // The defaults describe one valid deflated entry. With the 11-byte name and no extra field, the
  // header takes 30 + 11 = 41 bytes and the file 141, so a case changes only the fields it is
  // about.
  uint32_t signature = 0x04034B50;
  uint16_t flags = 0;
  uint16_t method = 8;
  uint32_t crc = 0x11223344;
  uint32_t compressed = 100;
  uint32_t uncompressed = 5000;
  std::string name = "Drive.bin.0";
  Bytes extra;
  // The marker means that a claimed length of exactly 0xFFFF cannot be expressed here; the case
  // for a huge name length uses 0xFFFE for that reason.
  uint16_t name_length_field = 0xFFFF;  // 0xFFFF: the real length
  uint16_t extra_length_field = 0xFFFF;
  // Kept apart from `compressed` so that a header can promise more data than the file holds, or
  // stand for gigabytes without writing them.
  size_t data = SIZE_MAX;  // bytes of data after the header; SIZE_MAX: `compressed` (max 4096)
  // Applied after everything else is written, and only when smaller than the finished size; it can
  // shorten a file but not lengthen it.
  size_t keep = SIZE_MAX;  // cut the file after this many bytes
};

// Appends the low `width` bytes of `v`, least significant first, as ZIP stores its numbers:
// 0x04034B50 with width 4 becomes 50 4B 03 04, which is "PK\3\4". `width` must not exceed 8, or
// the shift would reach the width of the 64-bit value.
void Put(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a ZIP64 extra block: id 1, data size, then the uncompressed size before the compressed
// one, the reverse of their order in the fixed header. The final resize makes the data agree with
// `size`: with 8 the block is 12 bytes and has lost its compressed size.
Bytes Zip64Block(uint64_t uncompressed, uint64_t compressed, uint16_t size = 16) {
  Bytes b;
  Put(b, 1, 2);
  Put(b, size, 2);
  Put(b, uncompressed, 8);
  Put(b, compressed, 8);
  b.resize(4 + size);
  return b;
}

// Writes the 30 fixed bytes in ZIP order, then name, extra field and filler. Lengths come from the
// real strings unless a case overrides them, so an override makes the header lie without moving
// any byte after it.
Bytes Encode(const Header& h) {
  Bytes b;
  Put(b, h.signature, 4);
  Put(b, 20, 2);
  Put(b, h.flags, 2);
  Put(b, h.method, 2);
  Put(b, 0x6000, 2);
  Put(b, 0x5821, 2);
  Put(b, h.crc, 4);
  Put(b, h.compressed, 4);
  Put(b, h.uncompressed, 4);
  Put(b, h.name_length_field == 0xFFFF ? h.name.size() : h.name_length_field, 2);
  Put(b, h.extra_length_field == 0xFFFF ? h.extra.size() : h.extra_length_field, 2);
  b.insert(b.end(), h.name.begin(), h.name.end());
  b.insert(b.end(), h.extra.begin(), h.extra.end());
  // The cap keeps a ZIP64 marker from being taken literally: `compressed` of 0xFFFFFFFF would
  // otherwise ask for almost 4 GiB of filler.
  const size_t data = h.data != SIZE_MAX ? h.data : std::min<size_t>(h.compressed, 4096);
  b.resize(b.size() + data, 0xAB);
  // The cut comes last because `keep` counts from the start of the file, across header, name,
  // extra field and data alike.
  if (h.keep < b.size()) b.resize(h.keep);
  return b;
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything. It returns a
// changed copy of the defaults, which lets a table row be written as one expression.
Header With(void (*change)(Header&)) {
  Header h;
  change(h);
  return h;
}

// The string is built from a literal up to its first zero byte, so a signature that contains 0x00,
// such as the xz one, has to be given as a byte list instead.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Padded(Bytes b) {
  b.resize(b.size() + 600, 0x5A);  // more than the head the classification looks at
  return b;
}

// The classification of a whole file held in `bytes`; `length` stands for a longer file.
ImageClass Classify(const Bytes& bytes, uint64_t length = UINT64_MAX) {
  // Left out, the length is that of the buffer. A caller that passes one can test sizes of several
  // gigabytes with a few hundred bytes in memory.
  if (length == UINT64_MAX) length = bytes.size();
  // The head is capped at what a caller would have read from a file, and at the buffer's own size
  // when that is shorter, so a short case is not read past its end.
  return ClassifyImageHead(bytes.data(), std::min(bytes.size(), kImageHeadSize), length);
}

// One row of the table. `name` becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. Rows that are raw or compressed carry the reason None; refused
// rows name another.
struct ClassCase {
  const char* name;
  Bytes bytes;
  ImageKind kind;
  NotUsableReason reason;
};

// GoogleTest finds this through the argument's namespace and prints the row's name on failure;
// without it the message would show the object's raw bytes.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.name; }

using R = NotUsableReason;
constexpr ImageKind kRaw = ImageKind::Raw;
constexpr ImageKind kZip = ImageKind::Compressed;
// Same value as kZip, so the table cannot tell one compressed format from another. The format is
// checked by the separate tests below.
constexpr ImageKind kStream = ImageKind::Compressed;  // xz, Zstandard, bzip2
constexpr ImageKind kRefused = ImageKind::NotUsable;

// Several rows fix which reason wins when two apply: flags 0x000D set both encryption and data
// descriptor and must give Encrypted, and a name length of 0xFFFE reaches past the file but must
// give FieldsTooLong, not HeaderCut. The end-of-file limit is tested on both sides: 41 + 4096
// bytes in a file of 4137 is accepted, while 41 + 1000 in a file of 1040 is Truncated.
const ClassCase kCases[] = {
    // Raw images: nothing at the start that a compressed or archive format begins with.
    {"BootSectorIsRaw", Padded({0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0'}), kRaw,
     R::None},
    {"ZerosAreRaw", Bytes(4096, 0), kRaw, R::None},
    {"EmptyFileIsRaw", {}, kRaw, R::None},
    {"ShorterThanAnySignatureIsRaw", Text("PK\3"), kRaw, R::None},
    {"UnknownPkSignatureIsRaw", Padded(Text("PK\3\5")), kRaw, R::None},
    {"GzipMagicWithUnknownMethodIsRaw", Padded({0x1F, 0x8B, 0x07}), kRaw, R::None},
    {"BzhWithoutBlockSizeIsRaw", Padded(Text("BZh0")), kRaw, R::None},

    // Compressed images.
    {"PlainEntry", Encode(Header()), kZip, R::None},
    {"Utf8NameFlagIsAccepted",
     Encode(With([](Header& h) { h.flags = 0x0800, h.name = "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.bin.0"; })),
     kZip, R::None},
    {"DeflateOptionFlagsAreAccepted", Encode(With([](Header& h) { h.flags = 0x0006; })), kZip, R::None},
    {"DataEndingExactlyAtEndOfFile", Encode(With([](Header& h) { h.compressed = 4096; })), kZip,
     R::None},
    {"StoredEntry", Encode(With([](Header& h) { h.method = 0, h.compressed = h.uncompressed = 300; })),
     kZip, R::None},
    {"GzipMember", Padded({0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 3, 'c', 0}), kZip, R::None},
    {"GzipWithEveryOptionalField", Padded({0x1F, 0x8B, 0x08, 0x1E, 0, 0, 0, 0, 0, 3}), kZip, R::None},

    // ZIP entries this program cannot write.
    {"EncryptedEntry", Encode(With([](Header& h) { h.flags = 0x0001; })), kRefused, R::Encrypted},
    {"StrongEncryptionFlag", Encode(With([](Header& h) { h.flags = 0x0040; })), kRefused, R::Encrypted},
    {"EncryptedByInfoZipAlsoCarriesDataDescriptor", Encode(With([](Header& h) { h.flags = 0x000D; })),
     kRefused, R::Encrypted},

    {"Bzip2MethodEntry", Encode(With([](Header& h) { h.method = 12; })), kRefused, R::NotDeflated},
    {"DataDescriptorWithZeroSizes",
     Encode(With([](Header& h) { h.flags = 8, h.compressed = 0, h.uncompressed = 0, h.crc = 0; })),
     kRefused, R::DataDescriptor},
    {"DataDescriptorFlagWithSizes", Encode(With([](Header& h) { h.flags = 8; })), kRefused,
     R::DataDescriptor},
    {"NameOf260Bytes", Encode(With([](Header& h) { h.name = std::string(260, 'n'); })), kRefused,
     R::FieldsTooLong},
    {"HugeNameLengthBeyondTheFile", Encode(With([](Header& h) { h.name_length_field = 0xFFFE; })),
     kRefused, R::FieldsTooLong},
    {"ExtraOf256Bytes", Encode(With([](Header& h) { h.extra.assign(256, 0); })), kRefused,
     R::FieldsTooLong},
    {"Zip64SizeWithoutExtraField", Encode(With([](Header& h) { h.uncompressed = 0xFFFFFFFF; })),
     kRefused, R::SizesUnreadable},
    {"Zip64BlockTooShortForBothSizes",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       // Eight data bytes hold the uncompressed size alone, while both 32-bit fields say their
       // value is in the block, so the compressed size cannot be found.
       h.extra = Zip64Block(5000, 100, 8);
       h.data = 100;
     })),
     kRefused, R::SizesUnreadable},
    {"Zip64BlockOverrunsExtraField",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(5000, 100);
       // Bytes 2 and 3 are the block's little-endian data size, 16 until now. The header's extra
       // length stays 20, so only the block's own claim is wrong.
       h.extra[2] = 200;  // claims 200 data bytes in a 20-byte field
       h.data = 100;
     })),
     kRefused, R::SizesUnreadable},
    {"InterruptedBackupHasCompressedSizeZero",
     Encode(With([](Header& h) { h.compressed = 0, h.crc = 0, h.data = 5000; })), kRefused,
     R::Unfinished},
    {"InterruptedZip64BackupHasCompressedSizeZero",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       // The zero sits in the block and not in the 32-bit field, so the entry can be seen as
       // unfinished only after the ZIP64 sizes have been resolved.
       h.extra = Zip64Block(5000, 0);
       h.crc = 0, h.data = 5000;
     })),
     kRefused, R::Unfinished},
    {"ZeroUncompressedSize", Encode(With([](Header& h) { h.uncompressed = 0; })), kRefused,
     R::EmptyEntry},

    // Incomplete files.
    {"CutInFixedPart", Encode(With([](Header& h) { h.keep = 20; })), kRefused, R::HeaderCut},
    {"CutInName", Encode(With([](Header& h) { h.keep = 35; })), kRefused, R::HeaderCut},
    {"CutInExtra",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(1, 1);
       // With the 11-byte name this keeps 51 of the header's 61 bytes: the block's 4-byte head and
       // 6 of the 8 bytes of its first size.
       h.keep = 30 + h.name.size() + 10;
     })),
     kRefused, R::HeaderCut},
    {"DeflateDataPastEndOfFile", Encode(With([](Header& h) { h.compressed = 1000, h.data = 999; })),
     kRefused, R::Truncated},
    {"Zip64DeflateDataPastEndOfFile",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       // The file is only 30 + 11 + 20 + 100 = 161 bytes long, against a claimed 0x123456789 bytes
       // of data.
       h.extra = Zip64Block(0x3AE000000ull, 0x123456789ull);
       h.data = 100;
     })),
     kRefused, R::Truncated},
    {"Zip64CompressedSizeThatWouldOverflowTheOffset",
     Encode(With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       // Data begins at offset 61, and 61 + 0xFFFFFFFFFFFFFFF0 wraps to 45 in 64 bits, which is
       // less than the 161-byte file. A check that adds offset and size would accept it; the size
       // has to be compared with what remains after the offset.
       h.extra = Zip64Block(5000, 0xFFFFFFFFFFFFFFF0ull);
       h.data = 100;
     })),
     kRefused, R::Truncated},

    // Other ZIP records where an entry's header belongs.
    {"EmptyArchive", [] { Bytes b = Text("PK\5\6"); b.resize(22, 0); return b; }(), kRefused,
     R::EmptyArchive},
    {"SplitArchive", Padded(Text("PK\7\10PK\3\4")), kRefused, R::SplitArchive},
    {"SingleSegmentSplitArchive", Padded(Text("PK00PK\3\4")), kRefused, R::SplitArchive},
    {"CentralDirectoryFirst", Padded(Text("PK\1\2")), kRefused, R::OtherZipRecord},

    // Other compressed formats, by their signatures.
    {"GzipWithReservedFlag", Padded({0x1F, 0x8B, 0x08, 0x20, 0, 0, 0, 0, 0, 3}), kRefused, R::Gzip},
    {"GzipCutInItsFixedHeader", {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0}, kRefused, R::HeaderCut},
    {"Xz", Padded({0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04}), kStream, R::None},
    {"ZstdFrame", Padded({0x28, 0xB5, 0x2F, 0xFD}), kStream, R::None},
    {"ZstdSkippableFrame", Padded({0x5A, 0x2A, 0x4D, 0x18, 4, 0, 0, 0}), kStream, R::None},
    {"Bzip2", Padded(Text("BZh91AY&SY")), kStream, R::None},
    {"Bzip2SmallestBlockSize", Padded(Text("BZh1")), kStream, R::None},
};

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, KindAndReasonFromTheFirstBytes) {
  const ClassCase& c = GetParam();
  const ImageClass image = Classify(c.bytes);
  EXPECT_EQ(image.kind, c.kind);
  EXPECT_EQ(image.reason, c.reason);
  // The length is reported for raw and refused files as well, not just for compressed ones.
  EXPECT_EQ(image.file_length, c.bytes.size());
}

// The prefix makes these tests Table/Classification, which keeps them apart from the plain
// TEST(Classification, ...) ones that share the name.
INSTANTIATE_TEST_SUITE_P(Table, Classification, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Classification, PlainHeaderGivesSizesAndOffsetThirtyPlusName) {
  Header h;
  const ImageClass image = Classify(Encode(h));
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_EQ(image.data_offset, 30 + h.name.size());
  EXPECT_EQ(image.record.uncompressed_size, 5000u);
  EXPECT_EQ(image.record.compressed_size, 100u);
  EXPECT_EQ(image.record.crc32, 0x11223344u);
  // The string is built from pointer and length, so the check does not depend on a terminating
  // zero in the record.
  EXPECT_EQ(std::string(image.record.name, image.record.name_length), h.name);
}

TEST(Classification, Zip64HeaderGivesSixtyFourBitSizesAndOffsetFiftyPlusName) {
  Header h;
  h.compressed = h.uncompressed = 0xFFFFFFFF;
  // Both sizes are above 0xFFFFFFFF, so a result cut to 32 bits would differ from the expected
  // one.
  h.extra = Zip64Block(0x3AE000000ull, 0x123456789ull);
  h.data = 100;
  // The file is as long as its header says; only its start is at hand.
  const ImageClass image = Classify(Encode(h), 50 + h.name.size() + 0x123456789ull);
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_EQ(image.data_offset, 50 + h.name.size());
  EXPECT_EQ(image.record.uncompressed_size, 0x3AE000000ull);
  EXPECT_EQ(image.record.compressed_size, 0x123456789ull);
}

TEST(Classification, Zip64BlockAfterAnotherExtraBlockIsFound) {
  Header h;
  h.compressed = h.uncompressed = 0xFFFFFFFF;
  // The block is 4 + 5 = 9 bytes, so the ZIP64 block starts at byte 9 of the extra field. It is
  // reached only by stepping over the first block by its stated size; the data then begins at 30 +
  // 11 + 29 = 70.
  h.extra = {0x55, 0x54, 5, 0, 1, 2, 3, 4, 5};  // an extended timestamp block first
  const auto zip64 = Zip64Block(7000, 900);
  h.extra.insert(h.extra.end(), zip64.begin(), zip64.end());
  h.data = 900;
  const ImageClass image = Classify(Encode(h));
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_EQ(image.record.uncompressed_size, 7000u);
  EXPECT_EQ(image.record.compressed_size, 900u);
  EXPECT_EQ(image.data_offset, 30 + h.name.size() + h.extra.size());
}

TEST(Classification, TruncatedImageKnowsHowMuchDataTheFileHolds) {
  Header h;
  h.compressed = 1000;
  h.data = 400;
  const ImageClass image = Classify(Encode(h));
  ASSERT_EQ(image.reason, NotUsableReason::Truncated);
  EXPECT_EQ(image.record.compressed_size, 1000u);
  // The file is 41 + 400 = 441 bytes. The offset and the claimed size must be filled in even
  // though the image is refused, so that a caller can say 400 of 1000 bytes are there.
  EXPECT_EQ(image.file_length - image.data_offset, 400u);
}

TEST(Classification, GzipSizeIsUnknownBeforeItIsRead) {
  const ImageClass image = Classify(Padded({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3}));
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_EQ(image.format, ImageFormat::Gzip);
  EXPECT_FALSE(image.size_known);
  // The gzip header belongs to the stream, so the data starts at byte 0 and not after the header
  // as in a ZIP entry.
  EXPECT_EQ(image.data_offset, 0u);
}

TEST(Classification, ZipEntryFormatAndSizeAreKnown) {
  const ImageClass image = Classify(Encode(Header()));
  EXPECT_EQ(image.format, ImageFormat::Zip);
  EXPECT_TRUE(image.size_known);
  EXPECT_EQ(image.image_size, 5000u);
}

// Zstandard appears twice because a file may begin with a skippable frame, whose signature differs
// in its first byte from 0x50 to 0x5F; this case uses 0x50 and the table 0x5A.
TEST(Classification, StreamFormatIsNamedByItsSignatureWithItsLengthStillUnknown) {
  const struct {
    Bytes head;
    ImageFormat format;
  } cases[] = {
      {Padded({0xFD, '7', 'z', 'X', 'Z', 0x00}), ImageFormat::Xz},
      {Padded({0x28, 0xB5, 0x2F, 0xFD}), ImageFormat::Zstd},
      {Padded({0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0}), ImageFormat::Zstd},
      {Padded(Text("BZh9")), ImageFormat::Bzip2},
  };
  for (const auto& c : cases) {
    const ImageClass image = Classify(c.head);
    EXPECT_EQ(image.kind, ImageKind::Compressed);
    EXPECT_EQ(image.format, c.format);
    EXPECT_FALSE(image.size_known);
    EXPECT_EQ(image.image_size, 0u);
  }
}

TEST(Classification, MethodOfARefusedEntryIsKept) {
  EXPECT_EQ(Classify(Encode(With([](Header& h) { h.method = 14; }))).record.method, 14u);
}

// Through a real file: the head is read whatever the file's size, and a compressed image
// leaves the handle at its first byte of deflate data.
class ClassifyFile : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early, so the temporary file does not stay behind.
  // If Run was not called, the name is still the bare template.
  ~ClassifyFile() override { std::remove(name_); }
  // Writes `bytes` to a temporary file, classifies it through a fresh read-only handle and, if
  // `next` is given, reads on from wherever the classification left that handle.
  ImageClass Run(const Bytes& bytes, Bytes* next = nullptr) {
    std::remove(name_);
    // mkstemp replaces the six X characters in place and fails if they are missing, so the
    // template must be restored before each call; one test calls Run three times. The 24
    // characters and the final zero fit the 32-byte array.
    std::strcpy(name_, "/tmp/orvane-probe-XXXXXX");
    int fd = ::mkstemp(name_);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    std::unique_ptr<PosixFile> f;
    EXPECT_TRUE(PosixFile::Open(name_, O_RDONLY, 0, false, &f).ok());
    ImageClass image;
    EXPECT_TRUE(ClassifyImageHandle(*f, bytes.size(), &image).ok());
    if (next) {
      // No seek comes before this read, since the position is the thing under test. Resizing to
      // the count read makes a short read show as a shorter vector, not as trailing zeros.
      next->assign(4, 0);
      uint32_t got = 0;
      EXPECT_TRUE(f->Read(next->data(), 4, &got).ok());
      next->resize(got);
    }
    return image;
  }
  char name_[32] = "/tmp/orvane-probe-XXXXXX";
};

TEST_F(ClassifyFile, CompressedImageLeavesHandleAtDeflateData) {
  Header h;
  Bytes bytes = Encode(h);
  // Overwrites the first four filler bytes, at offsets 41 to 44, with distinct values, so a handle
  // one byte too far would read 2, 3, 4, 0xAB and be noticed.
  for (size_t i = 0; i < 4; ++i) bytes[30 + h.name.size() + i] = static_cast<uint8_t>(i + 1);
  Bytes next;
  const ImageClass image = Run(bytes, &next);
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_EQ(next, Bytes({1, 2, 3, 4}));
}

// The least size of a gzip image: its last member's ISIZE, the file's last four bytes; the
// handle is left at the file's start, where the first member begins.
TEST_F(ClassifyFile, GzipLeastSizeIsTheLastMembersIsizeAndHandleAtTheStart) {
  Bytes bytes = Padded({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3});
  // Little-endian, so these bytes read as 0x12345678. ISIZE covers one member and counts modulo
  // 2^32, which is why the size stays marked as unknown and the value is only a lower bound.
  for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) bytes.push_back(b);
  Bytes next;
  const ImageClass image = Run(bytes, &next);
  ASSERT_EQ(image.kind, ImageKind::Compressed);
  EXPECT_FALSE(image.size_known);
  EXPECT_EQ(image.image_size, 0x12345678u);
  // Reading the size moves to the end of the file, so this fails if the handle is not brought back
  // to the start.
  EXPECT_EQ(next, Bytes({0x1F, 0x8B, 0x08, 0}));
}

// A streamed archive (flag bit 3) built record by record: the local header with zero sizes,
// the data, its data descriptor, then the central directory and the end records, which alone
// carry CRC-32 and sizes.
struct Streamed {
  uint16_t method = 8;
  std::string local_name = "card.img";
  std::string central_name = "card.img";
  // Separate from the local method so that the two can disagree; a case that wants another valid
  // method must set both.
  uint16_t central_method = 8;
  uint32_t local_offset = 0;
  uint32_t crc = 0xCAFEF00D;
  uint64_t compressed = 700;
  uint64_t uncompressed = 9000;
  // What is really written, whatever `compressed` claims. Raising only `compressed` to 760 makes
  // the data seem to end at 38 + 760 = 798, while the directory starts at 754.
  uint64_t data = 700;           // bytes of data written
  bool zip64_sizes = false;      // sizes in the central header's ZIP64 block
  bool zip64_end = false;        // ZIP64 end record and locator, the end record escaped
  uint16_t end_disk = 0;
  // Used only without a second entry; with one, the count written is 2.
  uint16_t end_entries = 1;
  uint16_t comment_length = 0;   // the end record's comment
  // The plain end record is 22 bytes, so 30 also takes 8 bytes of the central header, and 23 takes
  // the last byte of the ZIP64 locator in front of it.
  size_t cut = 0;                // bytes cut off the file's end
  bool second_entry = false;     // a second entry after the first, in data and directory
};

// Writes one 46-byte central header, then name and extra field. Name and offset are parameters
// because the second entry has its own; method, CRC and sizes are taken from `z` for both.
void PutCentral(Bytes& b, const Streamed& z, const std::string& name, uint32_t offset) {
  Put(b, 0x02014B50, 4), Put(b, 0x031E, 2), Put(b, 45, 2), Put(b, 8, 2), Put(b, z.central_method, 2);
  Put(b, 0, 4), Put(b, z.crc, 4);
  Bytes extra;
  if (z.zip64_sizes) {
    // Only the values marked 0xFFFFFFFF, in their order: here both sizes.
    Put(extra, 1, 2), Put(extra, 16, 2), Put(extra, z.uncompressed, 8), Put(extra, z.compressed, 8);
    Put(b, 0xFFFFFFFF, 4), Put(b, 0xFFFFFFFF, 4);
  } else {
    // The fixed fields hold the compressed size first, whereas the ZIP64 block above holds the
    // uncompressed one first.
    Put(b, z.compressed, 4), Put(b, z.uncompressed, 4);
  }
  Put(b, name.size(), 2), Put(b, extra.size(), 2), Put(b, 0, 2), Put(b, 0, 2), Put(b, 0, 2);
  Put(b, 0x81A40000, 4), Put(b, offset, 4);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), extra.begin(), extra.end());
}

// Lays the records out in file order and notes each offset as it is reached, so later records
// point at real positions. By default the local header ends at 38, the data at 738, the descriptor
// at 754, the directory at 808 and the file at 830.
Bytes EncodeStreamed(const Streamed& z) {
  Bytes b;
  Put(b, 0x04034B50, 4), Put(b, 45, 2), Put(b, 8, 2), Put(b, z.method, 2), Put(b, 0, 4);
  Put(b, 0, 4), Put(b, 0, 4), Put(b, 0, 4), Put(b, z.local_name.size(), 2), Put(b, 0, 2);
  b.insert(b.end(), z.local_name.begin(), z.local_name.end());
  b.resize(b.size() + z.data, 0xAB);
  Put(b, 0x08074B50, 4), Put(b, z.crc, 4), Put(b, z.compressed, 4), Put(b, z.uncompressed, 4);
  const uint32_t second_offset = static_cast<uint32_t>(b.size());
  // A stored entry of 34 bytes: 30 fixed, the name "b" and three data bytes. It moves the
  // directory from 754 to 788 and must not change which entry is taken as the image.
  if (z.second_entry) {
    Put(b, 0x04034B50, 4), Put(b, 20, 2), Put(b, 0, 2), Put(b, 0, 2), Put(b, 0, 8);
    Put(b, 3, 4), Put(b, 3, 4), Put(b, 1, 2), Put(b, 0, 2), b.push_back('b');
    b.insert(b.end(), {1, 2, 3});
  }
  const uint64_t directory = b.size();
  PutCentral(b, z, z.central_name, z.local_offset);
  if (z.second_entry) PutCentral(b, z, "b", second_offset);
  const uint64_t directory_size = b.size() - directory;
  const uint16_t entries = z.second_entry ? 2 : z.end_entries;
  if (z.zip64_end) {
    const uint64_t record = b.size();
    // The size field of 44 leaves out the signature and itself: the record is 56 bytes, less those
    // 12. The locator that follows holds the record's position, which is why it was noted first.
    Put(b, 0x06064B50, 4), Put(b, 44, 8), Put(b, 45, 2), Put(b, 45, 2), Put(b, 0, 4), Put(b, 0, 4);
    Put(b, entries, 8), Put(b, entries, 8), Put(b, directory_size, 8), Put(b, directory, 8);
    Put(b, 0x07064B50, 4), Put(b, 0, 4), Put(b, record, 8), Put(b, 1, 4);
  }
  Put(b, 0x06054B50, 4), Put(b, z.end_disk, 2), Put(b, z.end_disk, 2);
  // 0xFFFF in the counts and 0xFFFFFFFF in the offset send a reader to the ZIP64 record for the
  // real values; the directory size stays real.
  Put(b, z.zip64_end ? 0xFFFF : entries, 2), Put(b, z.zip64_end ? 0xFFFF : entries, 2);
  Put(b, directory_size, 4), Put(b, z.zip64_end ? 0xFFFFFFFF : directory, 4);
  Put(b, z.comment_length, 2);
  // A comment that holds an end record's signature of its own.
  Bytes comment = Text("PK\5\6 and more");
  // At 300 bytes the false signature is what a search from the end of the file meets first. Its
  // comment length would be read from two 'c' characters as 0x6363, or 25443, though only 278
  // bytes follow, so a reader can reject it and search on. At length 0 no comment is left.
  comment.resize(z.comment_length, 'c');
  b.insert(b.end(), comment.begin(), comment.end());
  b.resize(b.size() - z.cut);
  return b;
}

Streamed StreamedWith(void (*change)(Streamed&)) {
  Streamed z;
  change(z);
  return z;
}

struct StreamedCase {
  const char* name;
  Streamed zip;
  ImageKind kind;
  NotUsableReason reason;
};

void PrintTo(const StreamedCase& c, std::ostream* out) { *out << c.name; }

// A directory that cannot be found leaves the reason at DataDescriptor; one that is found but
// contradicts the local header or the file gives DirectoryMismatch. "card.imh" has the same length
// as "card.img", so only comparing the names' bytes reveals it.
const StreamedCase kStreamedCases[] = {
    {"SizesFromTheDirectory", Streamed(), kZip, R::None},
    {"StoredEntry",
     StreamedWith([](Streamed& z) { z.method = z.central_method = 0, z.uncompressed = 700; }), kZip,
     R::None},
    {"Zip64SizesInTheCentralHeader", StreamedWith([](Streamed& z) { z.zip64_sizes = true; }), kZip,
     R::None},
    {"Zip64EndRecordAndLocator",
     StreamedWith([](Streamed& z) { z.zip64_end = true, z.zip64_sizes = true; }), kZip, R::None},
    {"EndRecordWithACommentHoldingItsSignature",
     StreamedWith([](Streamed& z) { z.comment_length = 300; }), kZip, R::None},
    // As with sizes in the local header, the first entry is the image.
    {"FirstOfTwoEntries", StreamedWith([](Streamed& z) { z.second_entry = true; }), kZip, R::None},

    {"DirectoryCutOff", StreamedWith([](Streamed& z) { z.cut = 30; }), kRefused, R::DataDescriptor},
    {"Zip64LocatorCutOff",
     StreamedWith([](Streamed& z) { z.zip64_end = true, z.cut = 23; }), kRefused, R::DataDescriptor},
    {"OtherNameInTheDirectory", StreamedWith([](Streamed& z) { z.central_name = "card.imh"; }),
     kRefused, R::DirectoryMismatch},
    {"OtherMethodInTheDirectory", StreamedWith([](Streamed& z) { z.central_method = 0; }),
     kRefused, R::DirectoryMismatch},
    {"DirectoryPointsPastTheFirstHeader", StreamedWith([](Streamed& z) { z.local_offset = 16; }),
     kRefused, R::DirectoryMismatch},
    {"DataReachingIntoTheDirectory", StreamedWith([](Streamed& z) { z.compressed = 760; }),
     kRefused, R::DirectoryMismatch},
    {"DirectoryListingNoEntry", StreamedWith([](Streamed& z) { z.end_entries = 0; }), kRefused,
     R::DirectoryMismatch},
    {"EndRecordOfAnotherDisk", StreamedWith([](Streamed& z) { z.end_disk = 1; }), kRefused,
     R::SplitArchive},
    {"EmptyEntry", StreamedWith([](Streamed& z) { z.uncompressed = 0, z.compressed = 2; }), kRefused,
     R::EmptyEntry},
};

// WithParamInterface adds GetParam without a second Test base; deriving from TestWithParam here
// would bring in Test twice, since ClassifyFile already has it.
class StreamedArchive : public ClassifyFile, public ::testing::WithParamInterface<StreamedCase> {};

TEST_P(StreamedArchive, TakesCrcAndSizesFromTheDirectoryOrSaysWhyNot) {
  const StreamedCase& c = GetParam();
  const Bytes bytes = EncodeStreamed(c.zip);
  // The head alone cannot tell.
  EXPECT_EQ(Classify(bytes).reason, NotUsableReason::DataDescriptor);
  Bytes next;
  const ImageClass image = Run(bytes, &next);
  EXPECT_EQ(image.kind, c.kind);
  EXPECT_EQ(image.reason, c.reason);
  // For a refused archive only kind and reason are promised; sizes, offset and handle position are
  // not checked.
  if (c.kind != ImageKind::Compressed) return;
  EXPECT_EQ(image.format, ImageFormat::Zip);
  EXPECT_TRUE(image.size_known);
  EXPECT_EQ(image.record.crc32, c.zip.crc);
  EXPECT_EQ(image.record.uncompressed_size, c.zip.uncompressed);
  EXPECT_EQ(image.record.compressed_size, c.zip.compressed);
  EXPECT_EQ(image.image_size, c.zip.uncompressed);
  EXPECT_EQ(image.data_offset, 30 + c.zip.local_name.size());
  EXPECT_EQ(next, Bytes(4, 0xAB)) << "the handle is not at the entry's data";
}

INSTANTIATE_TEST_SUITE_P(Table, StreamedArchive, ::testing::ValuesIn(kStreamedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One file per kind of result, each shorter than a ZIP entry's fixed header. The 29-byte case is
// one byte short of it and is refused because its signature is already complete, while ten zero
// bytes match no signature and stay raw.
TEST_F(ClassifyFile, FileShorterThanTheHeadIsClassified) {
  EXPECT_EQ(Run(Text("BZh9")).format, ImageFormat::Bzip2);
  EXPECT_EQ(Run(Encode(With([](Header& h) { h.keep = 29; }))).reason, NotUsableReason::HeaderCut);
  EXPECT_EQ(Run(Bytes(10, 0)).kind, ImageKind::Raw);
}

}  // namespace
}  // namespace orvane
