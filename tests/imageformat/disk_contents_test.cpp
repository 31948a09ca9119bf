// Risk: a card whose partition or file system reaches past the copied range is not seen (data
// left out in silence), or a card that fits it is asked about (boot code, a FAT boot sector
// with 55 AA, a GPT's spare copy taken for a partition).
#include "imageformat/disk_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageformat/little_endian.h"

namespace orvane {
namespace {

constexpr uint64_t MiB = 1024 * 1024;

std::vector<uint8_t> Blank() { return std::vector<uint8_t>(kDiskContentsProbeSize, 0); }

void Signature(std::vector<uint8_t>& d) {
  d[510] = 0x55;
  d[511] = 0xAA;
}

void MbrEntry(std::vector<uint8_t>& d, int index, uint8_t type, uint32_t first, uint32_t count,
              uint8_t status = 0) {
  uint8_t* e = d.data() + 446 + index * 16;
  e[0] = status;
  e[4] = type;
  PutLe32(e + 8, first);
  PutLe32(e + 12, count);
}

std::vector<uint8_t> Mbr(uint8_t type, uint32_t first, uint32_t count) {
  std::vector<uint8_t> d = Blank();
  MbrEntry(d, 0, type, first, count);
  Signature(d);
  return d;
}

std::vector<uint8_t> Gpt(uint64_t first, uint64_t last) {
  std::vector<uint8_t> d = Mbr(0xEE, 1, 0xFFFFFFFF);
  std::memcpy(d.data() + 512, "EFI PART", 8);
  PutLe64(d.data() + 512 + 72, 2);     // entries from sector 2
  PutLe32(d.data() + 512 + 80, 128);   // 128 entries
  PutLe32(d.data() + 512 + 84, 128);   // of 128 bytes
  uint8_t* e = d.data() + 1024 + 128;  // the second entry; the first is unused
  const uint8_t linux_data[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                  0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};
  std::memcpy(e, linux_data, 16);
  PutLe64(e + 32, first);
  PutLe64(e + 40, last);
  return d;
}

std::vector<uint8_t> Fat32(uint32_t sectors) {
  std::vector<uint8_t> d = Blank();
  d[0] = 0xEB;
  d[1] = 0x58;
  d[2] = 0x90;
  std::memcpy(d.data() + 3, "mkfs.fat", 8);
  PutLe16(d.data() + 11, 512);
  d[13] = 8;
  PutLe16(d.data() + 14, 32);
  d[16] = 2;
  PutLe32(d.data() + 32, sectors);
  std::memcpy(d.data() + 82, "FAT32   ", 8);
  // Boot code that happens to look like a status byte of 0x80 and a type.
  MbrEntry(d, 0, 0x0C, 0, 100, 0x80);
  Signature(d);
  return d;
}

std::vector<uint8_t> Ext4(uint64_t blocks, uint32_t log_block) {
  std::vector<uint8_t> d = Blank();
  uint8_t* sb = d.data() + 1024;
  PutLe32(sb + 4, static_cast<uint32_t>(blocks));
  PutLe32(sb + 24, log_block);
  PutLe16(sb + 56, 0xEF53);
  PutLe32(sb + 96, 0x80 | 0x40);  // 64bit, extents
  PutLe32(sb + 0x150, static_cast<uint32_t>(blocks >> 32));
  return d;
}

struct Case {
  const char* name;
  std::vector<uint8_t> start;
  PartitionScheme scheme;
  // Where each area found ends, in table order.
  std::vector<uint64_t> ends;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"MbrPartitionFillingTheCard", Mbr(0x83, 2048, 2095104), PartitionScheme::Mbr, {1024 * MiB}},
      {"GptPartitionEndsAfterItsLastSector",
       Gpt(2048, 2097118),
       PartitionScheme::Gpt,
       {2097119ull * 512}},
      {"Fat32OverTheWholeCardIsNotAnMbr",
       Fat32(2097152),
       PartitionScheme::WholeDiskFileSystem,
       {1024 * MiB}},
      {"Ext4OverTheWholeCardWith64BitCount",
       Ext4((1ull << 32) + 1, 2),
       PartitionScheme::WholeDiskFileSystem,
       {((1ull << 32) + 1) * 4096}},
      {"NothingKnownClaimsNothing", Blank(), PartitionScheme::None, {}},
  };
  std::vector<uint8_t> code = Mbr(0x83, 2048, 4096);
  code[446] = 0x31;  // boot code where a status byte should be: no table
  cases.push_back({"BootCodeIsNoTable", code, PartitionScheme::None, {}});
  std::vector<uint8_t> two = Mbr(0x0C, 8192, 8192);
  MbrEntry(two, 1, 0x05, 16384, 4194304);  // an extended partition bounds its logical ones
  cases.push_back({"ExtendedPartitionCountsWhole",
                   two,
                   PartitionScheme::Mbr,
                   {16384ull * 512, (16384ull + 4194304) * 512}});
  return cases;
}

class DiskContentsParse : public ::testing::TestWithParam<Case> {};

TEST_P(DiskContentsParse, FindsEveryAreaAndWhereItEnds) {
  const Case& c = GetParam();
  const DiskContents contents = ParseDiskContents(c.start.data(), c.start.size());
  EXPECT_EQ(contents.scheme, c.scheme);
  std::vector<uint64_t> ends;
  for (const DiskArea& area : contents.areas) ends.push_back(area.end);
  EXPECT_EQ(ends, c.ends);
}

INSTANTIATE_TEST_SUITE_P(Cards, DiskContentsParse, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiskContents, OnlyAreasPastTheFirstPartAreLeftOut) {
  // The SD default range: 1,019,215,360 bytes from the start, then the last sector.
  constexpr uint64_t kFirstPart = 1019215872ull - 512;
  const std::vector<uint8_t> fits = Mbr(0x0C, 8192, (kFirstPart / 512) - 8192);
  EXPECT_TRUE(AreasReachingPast(ParseDiskContents(fits.data(), fits.size()), kFirstPart).empty());
  const std::vector<uint8_t> fills = Mbr(0x83, 2048, 2095104);
  const std::vector<DiskArea> past =
      AreasReachingPast(ParseDiskContents(fills.data(), fills.size()), kFirstPart);
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0].partition, 1);
  EXPECT_EQ(past[0].type, "0x83");
}

TEST(DiskContents, GptEntriesPastWhatWasReadAreNotInvented) {
  const std::vector<uint8_t> gpt = Gpt(2048, 4095);
  // Only the header was read: the entries lie past it.
  const DiskContents contents = ParseDiskContents(gpt.data(), 1024);
  EXPECT_EQ(contents.scheme, PartitionScheme::Gpt);
  EXPECT_TRUE(contents.areas.empty());
}

}  // namespace
}  // namespace orvane
