// Risk: misreading what the kernel publishes (mount table, swaps, sysfs attributes, disk
// signatures) and so offering the system's disk, numbering disks in the wrong order, or
// missing a mounted volume before writing a card. Checked on canned input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "storage/linux/filesystem_signature.h"
#include "storage/linux/linux_block_device.h"
#include "storage/linux/proc_parse.h"
#include "storage/linux/sysfs_parse.h"

namespace orvane {
namespace {

// The number of tags before the lone "-" varies: the first line has two, the others none. File
// system type, source and super options must therefore be counted from the dash, not from the
// start of the line.
TEST(MountInfo, FieldsOptionalTagsAndEscapes) {
  const std::string text =
      "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw,discard\n"
      "garbage line\n"
      "40 28 8:17 / /media/my\\040card rw,nosuid - vfat /dev/sdb1 rw,fmask=0022\n"
      "41 28 0:45 / /merged rw - overlay overlay rw,lowerdir=/l1:/l2,upperdir=/u,workdir=/w\n"
      "42 28 0:46 /sub /data rw - btrfs /dev/sdc2 rw,subvol=/sub\n"
      "43 28 8:33 / /x rw -\n";
  // Six lines give four entries. The last one has its dash but no type, source or options after
  // it, so it is dropped like the garbage line and m[3] is the btrfs mount.
  const std::vector<MountEntry> m = ParseMountInfo(text);
  ASSERT_EQ(m.size(), 4u) << "the malformed and truncated lines are skipped";
  EXPECT_EQ(m[0].major, 254u);
  EXPECT_EQ(m[0].minor, 0u);
  EXPECT_EQ(m[0].mount_point, "/");
  EXPECT_EQ(m[0].fs_type, "ext4");
  EXPECT_EQ(m[0].source, "/dev/vda");
  EXPECT_EQ(m[1].mount_point, "/media/my card");
  EXPECT_EQ(m[1].mount_options, "rw,nosuid") << "the mount's own options, kept to mount it again";
  EXPECT_EQ(m[1].super_options, "rw,fmask=0022");
  EXPECT_EQ(m[1].major, 8u);
  EXPECT_EQ(m[1].minor, 17u);
  EXPECT_EQ(MountOption(m[2].super_options, "lowerdir"), "/l1:/l2");
  EXPECT_EQ(MountOption(m[2].super_options, "upperdir"), "/u");
  // An option name must match whole. "dir" is the tail of lowerdir, upperdir and workdir, so a
  // plain substring search would return a value here.
  EXPECT_EQ(MountOption(m[2].super_options, "dir"), "");
  EXPECT_EQ(m[3].root, "/sub");
  EXPECT_EQ(m[3].source, "/dev/sdc2");
}

// An escape is a backslash and three octal digits: \134 is the backslash itself, \011 a tab, \012
// a newline. With too few digits, or digits that are not octal, the text stays as it was and
// nothing is lost.
TEST(MountInfo, BackslashAndTruncatedEscapes) {
  EXPECT_EQ(UnescapeMountField("a\\134b\\011c\\012"), "a\\b\tc\n");
  EXPECT_EQ(UnescapeMountField("end\\04"), "end\\04");
  EXPECT_EQ(UnescapeMountField("\\999"), "\\999");
}

// Just the first column is kept, whether tabs or spaces follow it, and its escapes are decoded as
// in the mount table. A swap file is listed beside the partitions, and a lone heading gives an
// empty list.
TEST(Swaps, PartitionsAndFilesWithoutHeader) {
  const std::string text =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
      "/dev/sda3                               partition\t8388604\t\t0\t\t-2\n"
      "/var/swap\\040file                       file\t\t1048572\t\t0\t\t-3\n";
  EXPECT_EQ(ParseSwaps(text), (std::vector<std::string>{"/dev/sda3", "/var/swap file"}));
  EXPECT_TRUE(ParseSwaps("Filename Type Size Used Priority\n").empty());
}

TEST(SysfsAttributes, DevAndDecimal) {
  uint32_t ma = 0, mi = 0;
  EXPECT_TRUE(ParseDevAttribute("259:3\n", &ma, &mi));
  EXPECT_EQ(ma, 259u);
  EXPECT_EQ(mi, 3u);
  // Both numbers must be there and nothing but the line's end may follow, so "8:1x" is refused
  // rather than read as 8:1.
  for (const char* bad : {"", "8", "8:", ":1", "8:1x", "a:b"}) {
    EXPECT_FALSE(ParseDevAttribute(bad, &ma, &mi)) << bad;
  }
  uint64_t v = 0;
  EXPECT_TRUE(ParseDecimalAttribute(" 125042688\n", &v));
  EXPECT_EQ(v, 125042688u);
  // A sign is refused, and so is a value past 64 bits: twenty nines exceed the largest uint64_t,
  // about 1.8e19, and would otherwise wrap or clamp to a false disk size.
  EXPECT_FALSE(ParseDecimalAttribute("-1", &v));
  EXPECT_FALSE(ParseDecimalAttribute("99999999999999999999", &v));
}

// Runs of digits compare by value, so loop2 comes before loop10 where plain text order would swap
// them. A shorter run of letters comes first, so sdz precedes sdaa, while sda10 still precedes
// sdb.
TEST(KernelNameOrder, NumbersByValueAndLettersByLength) {
  std::vector<std::string> expected = {"loop2",   "loop10",  "mmcblk0", "mmcblk0p1", "mmcblk0p2",
                                       "mmcblk0p10", "mmcblk1", "nvme0n1", "nvme1n1", "sda",
                                       "sda1",    "sda2",    "sda10",   "sdb",     "sdz",
                                       "sdaa",    "vda"};
  std::vector<std::string> shuffled = expected;
  // The fixed seed repeats the same shuffles on each run, so a failing order can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::sort(shuffled.begin(), shuffled.end(), KernelNameLess);
    ASSERT_EQ(shuffled, expected);
  }
}

TEST(OfferedDisks, OnlyHardwareAndAskedForLoops) {
  struct Case {
    WholeDiskFacts facts;
    bool with_loop, offered;
  };
  // Some rows differ in one thing only. mmcblk0boot0 has the same facts as mmcblk0, so its name
  // alone rules it out; loop3 appears twice, so the request alone decides. zram0, dm-0 and md127
  // are tried with loops asked for, to show that this lets in no other virtual disk.
  const Case cases[] = {
      {{"sdb", true, false, 0, false}, false, true},
      {{"mmcblk0", true, false, -1, false}, false, true},
      {{"vda", true, false, -1, false}, false, true},
      {{"sr0", true, false, 5, false}, false, false},
      {{"sdc", true, false, 5, false}, false, false},  // optical by SCSI type
      {{"nvme0c0n1", true, true, -1, false}, false, false},
      {{"mmcblk0boot0", true, false, -1, false}, false, false},
      {{"zram0", false, false, -1, false}, true, false},
      {{"dm-0", false, false, -1, false}, true, false},
      {{"md127", false, false, -1, false}, true, false},
      {{"loop3", false, false, -1, true}, false, false},
      {{"loop3", false, false, -1, true}, true, true},
      {{"loop4", false, false, -1, false}, true, false},  // not bound to a file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOfferedDisk(c.facts, c.with_loop), c.offered)
        << c.facts.name << " loops " << c.with_loop;
  }
}

// Either sign is enough: a removable flag of 1, or a card type of SD, since a built-in reader can
// report 0 for a card that comes out. MMC does not count, because soldered eMMC storage reports it
// too. Absent attributes read as empty text and mean not removable.
TEST(OfferedDisks, RemovableFlagOrSdCard) {
  EXPECT_TRUE(IsRemovableDisk("1\n", ""));
  EXPECT_TRUE(IsRemovableDisk("0\n", "SD\n"));
  EXPECT_FALSE(IsRemovableDisk("0\n", "MMC\n"));
  EXPECT_FALSE(IsRemovableDisk("", ""));
}

// Fills in just enough of a FAT boot sector to be recognised. The type text sits at byte 82 for
// FAT32 and at 54 for FAT16, so the caller gives the offset. Numbers are little-endian: 0x00, 0x02
// is 0x0200, or 512.
std::vector<uint8_t> FatBootSector(const char* type_text, size_t type_offset) {
  std::vector<uint8_t> s(kSignatureProbeBytes, 0);
  s[0] = 0xEB;
  s[11] = 0x00;  // 512 bytes per sector
  s[12] = 0x02;
  s[13] = 8;     // sectors per cluster
  s[14] = 32;    // reserved sectors
  s[16] = 2;     // FATs
  std::memcpy(&s[type_offset], type_text, std::strlen(type_text));
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Vendor and model are trimmed of their padding before they are joined, and the later sources
// count only when both are blank. Runs of white space shrink to one space, and other unprintable
// bytes become "?".
TEST(DiskModel, VendorAndModelElseCardNameElseBackingFile) {
  EXPECT_EQ(DiskModelText("ATA     \n", "WDC WD10EZEX-08W\n", "", ""), "ATA WDC WD10EZEX-08W");
  EXPECT_EQ(DiskModelText("", "SDDR-113        \n", "", ""), "SDDR-113");
  EXPECT_EQ(DiskModelText("", "", "SD16G\n", ""), "SD16G");
  EXPECT_EQ(DiskModelText("", "", "", "/tmp/card.img\n"), "/tmp/card.img");
  // Nothing from sysfs can break a line or a box.
  EXPECT_EQ(DiskModelText("Ven\x01", "Card\tReader\n\nX\xff", "", ""), "Ven? Card Reader X?");
  EXPECT_EQ(DiskModelText("  ", " \n", "", ""), "");
}

TEST(FilesystemSignature, WholeDiskFileSystemsButNotPartitionTables) {
  EXPECT_TRUE(HasFilesystemSignature(FatBootSector("FAT32   ", 82).data(), kSignatureProbeBytes));
  EXPECT_TRUE(HasFilesystemSignature(FatBootSector("FAT16   ", 54).data(), kSignatureProbeBytes));

  // An MBR ends in the same 0x55 0xAA as a FAT boot sector, so those two bytes alone must not
  // count as a file system. Entries start at byte 446, with the type at the fifth byte of each.
  std::vector<uint8_t> mbr(kSignatureProbeBytes, 0);
  mbr[446 + 4] = 0x0C;  // one FAT32 partition entry
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  EXPECT_FALSE(HasFilesystemSignature(mbr.data(), mbr.size())) << "an MBR is not a file system";

  // The ext superblock starts at byte 1024 and holds its magic 0xEF53 at offset 56, low byte
  // first: 1024 + 56 = 1080.
  std::vector<uint8_t> ext(kSignatureProbeBytes, 0);
  ext[1080] = 0x53;
  ext[1081] = 0xEF;
  EXPECT_TRUE(HasFilesystemSignature(ext.data(), ext.size()));
  // A length of 1081 ends after byte 1080, so the second magic byte is in the buffer but outside
  // the length given, and must not be looked at.
  EXPECT_FALSE(HasFilesystemSignature(ext.data(), 1081)) << "a short read cannot show the magic";

  std::vector<uint8_t> exfat(kSignatureProbeBytes, 0);
  std::memcpy(&exfat[3], "EXFAT   ", 8);
  EXPECT_TRUE(HasFilesystemSignature(exfat.data(), exfat.size()));

  std::vector<uint8_t> blank(kSignatureProbeBytes, 0);
  EXPECT_FALSE(HasFilesystemSignature(blank.data(), blank.size()));
}

TEST(DeviceRequests, LegacyGeometryUnderReportsPartialCylinder) {
  // One cylinder is 8,225,280 bytes. The extra 4096 bytes do not fill another, so the count stays
  // at 1000, and the disk's size must not be worked out from this geometry.
  const uint64_t cylinder = 255ull * 63 * 512;
  const DiskGeometry g = LegacyGeometry(1000 * cylinder + 4096, 512, true);
  EXPECT_EQ(g.cylinders, 1000u);
  EXPECT_EQ(g.tracks_per_cylinder, 255u);
  EXPECT_EQ(g.sectors_per_track, 63u);
  EXPECT_EQ(g.bytes_per_sector, 512u);
  EXPECT_EQ(g.media_type, 11u);
  // With 4096-byte sectors a cylinder is eight times larger, so this disk holds no whole one and
  // the count is 0, not rounded up to 1.
  EXPECT_EQ(LegacyGeometry(cylinder - 1, 4096, false).cylinders, 0u);
}

// The head covers the protective MBR, the GPT header and 32 sectors of entries, 34 in all; the
// tail has no MBR, hence 33. The counts are in sectors, so the byte lengths grow with the sector
// size.
TEST(DeviceRequests, LayoutWipeCoversBothGptCopies) {
  WipeRange head, tail;
  LayoutWipeRanges(64ull << 20, 512, &head, &tail);
  EXPECT_EQ(head.offset, 0u);
  EXPECT_EQ(head.length, 34u * 512);
  EXPECT_EQ(tail.offset, (64ull << 20) - 33 * 512);
  EXPECT_EQ(tail.length, 33u * 512);

  LayoutWipeRanges(1ull << 30, 4096, &head, &tail);
  EXPECT_EQ(head.length, 34u * 4096);
  EXPECT_EQ(tail.offset + tail.length, 1ull << 30);

  // 34 + 33 sectors do not fit in 40. The tail would start at sector 7, inside the head, so it is
  // cut to begin at 34 and keeps the 6 sectors left.
  LayoutWipeRanges(40 * 512, 512, &head, &tail);  // smaller than both together
  EXPECT_EQ(head.length, 34u * 512);
  EXPECT_EQ(tail.offset, 34u * 512);
  EXPECT_EQ(tail.length, 6u * 512);
}

// In the fifth byte, bit 0 of the first command locks the medium. For the second, bit 1 asks for
// load or eject and a clear bit 0 makes it eject; 0x03 would load instead.
TEST(DeviceRequests, ScsiCommandBlocks) {
  const uint8_t allow[6] = {0x1E, 0, 0, 0, 0, 0}, prevent[6] = {0x1E, 0, 0, 0, 1, 0};
  const uint8_t eject[6] = {0x1B, 0, 0, 0, 0x02, 0};
  EXPECT_EQ(std::memcmp(PreventAllowMediumRemoval(false).cdb, allow, 6), 0);
  EXPECT_EQ(std::memcmp(PreventAllowMediumRemoval(true).cdb, prevent, 6), 0);
  EXPECT_EQ(std::memcmp(StartStopUnitEject().cdb, eject, 6), 0);
}

}  // namespace
}  // namespace orvane
