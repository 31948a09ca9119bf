// Risk: the probe taking a foreign or damaged file for a compressed image (or missing a
// real one), reporting the wrong sizes or data offset, or reading past its buffers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "imageformat/image_probe.h"
#include "storage/posix/posix_file.h"

namespace orvane {
namespace {

// A local header built field by field, independent of the program's encoder.
struct Header {
  uint32_t signature = 0x04034B50;
  uint16_t flags = 0;
  uint16_t method = 8;
  uint32_t crc = 0x11223344;
  uint32_t compressed = 1000;
  uint32_t uncompressed = 5000;
  std::string name = "Drive.bin.0";
  std::vector<uint8_t> extra;
  uint16_t name_length_field = 0xFFFF;  // 0xFFFF: the real length
  uint16_t extra_length_field = 0xFFFF;
  size_t keep = SIZE_MAX;  // cut the file after this many bytes
};

void Put(std::vector<uint8_t>& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Zip64Block(uint64_t uncompressed, uint64_t compressed, uint16_t size = 16) {
  std::vector<uint8_t> b;
  Put(b, 1, 2);
  Put(b, size, 2);
  Put(b, uncompressed, 8);
  Put(b, compressed, 8);
  b.resize(4 + size);
  return b;
}

std::vector<uint8_t> Bytes(const Header& h) {
  std::vector<uint8_t> b;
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
  b.resize(b.size() + 64, 0xAB);  // stands for the deflate data
  if (h.keep < b.size()) b.resize(h.keep);
  return b;
}

struct ProbeResult {
  bool compressed;
  ZipRecord record;
  uint64_t offset;
};

ProbeResult Probe(const std::vector<uint8_t>& bytes) {
  char name[] = "/tmp/orvane-probe-XXXXXX";
  int fd = ::mkstemp(name);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  std::unique_ptr<PosixFile> f;
  EXPECT_TRUE(PosixFile::Open(name, O_RDONLY, 0, false, &f).ok());
  ProbeResult r{false, ZipRecord{}, 0};
  r.compressed = ProbeImageHandle(*f, &r.record, &r.offset);
  std::remove(name);
  return r;
}

TEST(Probe, PlainHeaderGivesSizesAndOffsetThirtyPlusName) {
  Header h;
  ProbeResult r = Probe(Bytes(h));
  ASSERT_TRUE(r.compressed);
  EXPECT_EQ(r.offset, 30 + h.name.size());
  EXPECT_EQ(r.record.uncompressed_size, 5000u);
  EXPECT_EQ(r.record.compressed_size, 1000u);
  EXPECT_EQ(r.record.crc32, 0x11223344u);
  EXPECT_EQ(std::string(r.record.name, r.record.name_length), h.name);
}

TEST(Probe, Zip64HeaderGivesSixtyFourBitSizesAndOffsetFiftyPlusName) {
  Header h;
  h.compressed = h.uncompressed = 0xFFFFFFFF;
  h.extra = Zip64Block(0x3AE000000ull, 0x123456789ull);
  ProbeResult r = Probe(Bytes(h));
  ASSERT_TRUE(r.compressed);
  EXPECT_EQ(r.offset, 50 + h.name.size());
  EXPECT_EQ(r.record.uncompressed_size, 0x3AE000000ull);
  EXPECT_EQ(r.record.compressed_size, 0x123456789ull);
}

TEST(Probe, Zip64BlockAfterAnotherExtraBlockIsFound) {
  Header h;
  h.compressed = h.uncompressed = 0xFFFFFFFF;
  h.extra = {0x55, 0x54, 5, 0, 1, 2, 3, 4, 5};  // an extended timestamp block first
  const auto zip64 = Zip64Block(7000, 900);
  h.extra.insert(h.extra.end(), zip64.begin(), zip64.end());
  ProbeResult r = Probe(Bytes(h));
  ASSERT_TRUE(r.compressed);
  EXPECT_EQ(r.record.uncompressed_size, 7000u);
  EXPECT_EQ(r.record.compressed_size, 900u);
  EXPECT_EQ(r.offset, 30 + h.name.size() + h.extra.size());
}

struct RefusalCase {
  const char* name;
  Header header;
};

Header With(void (*change)(Header&)) {
  Header h;
  change(h);
  return h;
}

const RefusalCase kRefusals[] = {
    {"NotAZipFile", With([](Header& h) { h.signature = 0x464C457F; })},
    {"StoredEntry", With([](Header& h) { h.method = 0; })},
    {"DataDescriptorWithZeroSizes",
     With([](Header& h) { h.flags = 8, h.compressed = 0, h.uncompressed = 0; })},
    {"DataDescriptorFlagWithSizes", With([](Header& h) { h.flags = 8; })},
    {"ZeroCompressedSizeOfAnInterruptedBackup", With([](Header& h) { h.compressed = 0; })},
    {"ZeroUncompressedSize", With([](Header& h) { h.uncompressed = 0; })},
    {"TruncatedInFixedPart", With([](Header& h) { h.keep = 20; })},
    {"TruncatedInName", With([](Header& h) { h.keep = 35; })},
    {"TruncatedInExtra",
     With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(1, 1);
       h.keep = 30 + h.name.size() + 10;
     })},
    {"NameOf260BytesIsNotOurs",
     With([](Header& h) { h.name = std::string(260, 'n'); })},
    {"HugeNameLengthBeyondTheFile", With([](Header& h) { h.name_length_field = 0xFFFE; })},
    {"ExtraOf256BytesIsNotOurs", With([](Header& h) { h.extra.assign(256, 0); })},
    {"Zip64WithoutExtraField", With([](Header& h) { h.uncompressed = 0xFFFFFFFF; })},
    {"Zip64BlockTooShortForBothSizes",
     With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(5000, 1000, 8);
     })},
    {"Zip64BlockOverrunsExtraField",
     With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(5000, 1000);
       h.extra[2] = 200;  // claims 200 data bytes in a 20-byte field
     })},
    {"Zip64SizesZero",
     With([](Header& h) {
       h.compressed = h.uncompressed = 0xFFFFFFFF;
       h.extra = Zip64Block(0, 0);
     })},
    {"EmptyFile", With([](Header& h) { h.keep = 0; })},
};

class ProbeRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ProbeRefuses, FileIsNotACompressedImage) {
  EXPECT_FALSE(Probe(Bytes(GetParam().header)).compressed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
