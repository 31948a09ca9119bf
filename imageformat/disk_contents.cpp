/*
 * Finds what occupies a card by trying known layouts on its first bytes: a FAT, exFAT or NTFS boot
 * sector, then an MBR, which hands over to the GPT at a protective entry, then an ext superblock.
 * The first parser to accept fills in the scheme and the areas and ends the search; one that
 * refuses leaves the result untouched for the next. Positions taken from the data are checked
 * against the length before they are read. Areas are byte ranges from the card's start, which
 * AreasReachingPast compares with a limit.
 */
#include "imageformat/disk_contents.h"

#include <cstdio>
#include <cstring>

#include "imageformat/little_endian.h"

namespace orvane {

namespace {

// MBR and GPT sector numbers become byte offsets through this fixed size, whatever sector size the
// card itself has.
constexpr uint64_t kSector = 512;

// The MBR: four 16-byte entries from byte 446, the signature 55 AA at 510.
constexpr size_t kMbrEntries = 446;
constexpr size_t kMbrEntrySize = 16;
constexpr size_t kMbrEntryStatus = 0;
constexpr size_t kMbrEntryType = 4;
constexpr size_t kMbrEntryFirstSector = 8;
constexpr size_t kMbrEntrySectors = 12;
constexpr size_t kBootSignature = 510;
constexpr uint8_t kMbrProtectiveType = 0xEE;

// The GPT header in sector 1, its entries where it says.
constexpr size_t kGptHeader = 512;
constexpr char kGptSignature[] = "EFI PART";
constexpr size_t kGptEntriesSector = 72;
constexpr size_t kGptEntryCount = 80;
constexpr size_t kGptEntrySize = 84;
constexpr size_t kGptEntryFirstSector = 32;
constexpr size_t kGptEntryLastSector = 40;  // inclusive

// Boot sectors of FAT, exFAT and NTFS: the OEM name from byte 3, the BIOS parameter block.
constexpr size_t kOemName = 3;
constexpr size_t kBytesPerSector = 11;
constexpr size_t kSectorsPerCluster = 13;
constexpr size_t kReservedSectors = 14;
constexpr size_t kFatCount = 16;
constexpr size_t kTotalSectors16 = 19;
constexpr size_t kTotalSectors32 = 32;
constexpr size_t kFat16TypeName = 54;  // "FAT12   ", "FAT16   ", "FAT     "
constexpr size_t kFat32TypeName = 82;  // "FAT32   "
constexpr size_t kNtfsTotalSectors = 40;
constexpr size_t kExfatVolumeLength = 72;
constexpr size_t kExfatSectorShift = 108;

// The ext2/3/4 superblock, 1,024 bytes into the card.
constexpr size_t kExtSuperblock = 1024;
constexpr size_t kExtBlocksLow = 4;
constexpr size_t kExtLogBlockSize = 24;
constexpr size_t kExtMagic = 56;
constexpr size_t kExtIncompatible = 96;
constexpr size_t kExtBlocksHigh = 0x150;
constexpr uint16_t kExtMagicValue = 0xEF53;
constexpr uint32_t kExtIncompatible64Bit = 0x80;
constexpr uint32_t kExtIncompatibleExtents = 0x40;
constexpr uint32_t kExtCompatibleJournal = 0x4;
constexpr size_t kExtCompatible = 92;

// Avoids forming offset + size, which could wrap: with len 2,048 and offset 1,024, a size of 1,024
// fits and 1,025 does not.
bool Has(size_t len, size_t offset, size_t size) { return offset <= len && size <= len - offset; }

bool Matches(const uint8_t* data, size_t len, size_t offset, const char* text) {
  const size_t n = std::strlen(text);
  return Has(len, offset, n) && std::memcmp(data + offset, text, n) == 0;
}

// Zero needs its own test, since the bit trick alone would accept it.
bool PowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

std::string HexByte(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", v);
  return text;
}

// A GPT type GUID as it is written (its first three fields little-endian).
std::string GuidText(const uint8_t* g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", GetLe32(g),
                GetLe16(g + 4), GetLe16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return text;
}

std::string GptTypeName(const uint8_t* guid) {
  const std::string text = GuidText(guid);
  if (text == "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7") return "Microsoft basic data";
  if (text == "0FC63DAF-8483-4772-8E79-3D69D8477DE4") return "Linux file system";
  if (text == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B") return "EFI system";
  return text;
}

// A FAT, exFAT or NTFS boot sector at the card's start: a file system without a partition
// table. Each is recognised by its own name, not by the 55 AA an MBR shares with it.
bool ParseBootSector(const uint8_t* d, size_t len, DiskContents* out) {
  if (!Has(len, 0, 512)) return false;
  DiskArea area;
  if (Matches(d, len, kOemName, "EXFAT   ")) {
    const uint8_t shift = d[kExfatSectorShift];
    // Sectors of 512 to 4,096 bytes. The bound also keeps the shift below defined: 2,097,152
    // sectors with shift 9 end at 1 GiB.
    if (shift < 9 || shift > 12) return false;
    area.type = "exfat";
    area.end = GetLe64(d + kExfatVolumeLength) << shift;
  } else {
    const uint16_t sector = GetLe16(d + kBytesPerSector);
    if (sector < 512 || sector > 4096 || !PowerOfTwo(sector)) return false;
    if (Matches(d, len, kOemName, "NTFS    ")) {
      area.type = "ntfs";
      // The total leaves out the boot sector's copy in the volume's last sector.
      area.end = (GetLe64(d + kNtfsTotalSectors) + 1) * sector;
    } else {
      const bool fat = Matches(d, len, kFat32TypeName, "FAT32   ") ||
                       Matches(d, len, kFat16TypeName, "FAT12   ") ||
                       Matches(d, len, kFat16TypeName, "FAT16   ") ||
                       Matches(d, len, kFat16TypeName, "FAT     ");
      // The type name alone is not enough: the fields must also hold values a FAT volume can have,
      // or the bytes are left to the other parsers.
      if (!fat || !PowerOfTwo(d[kSectorsPerCluster]) || GetLe16(d + kReservedSectors) == 0 ||
          d[kFatCount] == 0 || d[kFatCount] > 2) {
        return false;
      }
      const uint16_t small = GetLe16(d + kTotalSectors16);
      area.type = "vfat";
      // The 32-bit total counts only when the 16-bit one is 0. It is widened before multiplying,
      // because 8,388,608 sectors of 512 bytes make 4 GiB, which 32 bits cannot hold.
      area.end = static_cast<uint64_t>(small != 0 ? small : GetLe32(d + kTotalSectors32)) * sector;
    }
  }
  if (area.end == 0) return false;
  out->scheme = PartitionScheme::WholeDiskFileSystem;
  out->areas.push_back(area);
  return true;
}

// No name is stored here, so the type is inferred from feature bits: 64-bit or extents means ext4,
// otherwise a journal tells ext3 from ext2.
bool ParseExtSuperblock(const uint8_t* d, size_t len, DiskContents* out) {
  if (!Has(len, kExtSuperblock, 1024)) return false;
  const uint8_t* sb = d + kExtSuperblock;
  if (GetLe16(sb + kExtMagic) != kExtMagicValue) return false;
  const uint32_t log = GetLe32(sb + kExtLogBlockSize);
  if (log > 6) return false;  // blocks of 1 KiB to 64 KiB
  const uint32_t incompatible = GetLe32(sb + kExtIncompatible);
  uint64_t blocks = GetLe32(sb + kExtBlocksLow);
  // The high half of the block count is read only when the 64-bit feature is set; otherwise the
  // low half is the whole count.
  if (incompatible & kExtIncompatible64Bit) {
    blocks |= static_cast<uint64_t>(GetLe32(sb + kExtBlocksHigh)) << 32;
  }
  DiskArea area;
  if (incompatible & (kExtIncompatible64Bit | kExtIncompatibleExtents)) {
    area.type = "ext4";
  } else {
    area.type = (GetLe32(sb + kExtCompatible) & kExtCompatibleJournal) ? "ext3" : "ext2";
  }
  // The field is a shift over 1 KiB: a value of 2 means 4,096-byte blocks, and 262,144 of them end
  // at 1 GiB.
  area.end = blocks * (1024ull << log);
  if (area.end == 0) return false;
  out->scheme = PartitionScheme::WholeDiskFileSystem;
  out->areas.push_back(area);
  return true;
}

void ParseGpt(const uint8_t* d, size_t len, DiskContents* out) {
  // Set before any check, so a header that cannot be used gives Gpt with no areas, not None.
  out->scheme = PartitionScheme::Gpt;
  if (!Matches(d, len, kGptHeader, kGptSignature) || !Has(len, kGptHeader, 92)) return;
  const uint8_t* header = d + kGptHeader;
  const uint64_t entries = GetLe64(header + kGptEntriesSector) * kSector;
  const uint32_t count = GetLe32(header + kGptEntryCount);
  const uint32_t size = GetLe32(header + kGptEntrySize);
  if (size < 128 || count > 1024) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = entries + static_cast<uint64_t>(i) * size;
    // The 64-bit comparison comes first, so the cast to size_t cannot cut off high bits. Later
    // entries lie further on, so the loop can stop here.
    if (at > len || !Has(len, static_cast<size_t>(at), 128)) break;  // not read: not seen
    const uint8_t* e = d + at;
    static const uint8_t kUnused[16] = {};
    // An unused slot is skipped but keeps its number: with slot 2 unused, the entry in slot 3 is
    // still partition 3.
    if (std::memcmp(e, kUnused, 16) == 0) continue;
    const uint64_t first = GetLe64(e + kGptEntryFirstSector);
    const uint64_t last = GetLe64(e + kGptEntryLastSector);
    if (last < first) continue;
    DiskArea area;
    area.partition = static_cast<int>(i) + 1;
    area.type = GptTypeName(e);
    area.start = first * kSector;
    // The last sector is inclusive, hence the + 1: sectors 2,048 to 4,095 give bytes 1,048,576 up
    // to 2,097,152.
    area.end = (last + 1) * kSector;
    out->areas.push_back(area);
  }
}

// The four primary entries; an extended partition's entry bounds all its logical ones.
bool ParseMbr(const uint8_t* d, size_t len, DiskContents* out) {
  if (!Has(len, 0, 512) || d[kBootSignature] != 0x55 || d[kBootSignature + 1] != 0xAA) {
    return false;
  }
  // Collected apart from `out`, because a later entry may still refuse the table or be the
  // protective one, and the entries gathered so far are then dropped.
  std::vector<DiskArea> areas;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = d + kMbrEntries + i * kMbrEntrySize;
    const uint8_t status = e[kMbrEntryStatus];
    if (status != 0x00 && status != 0x80) return false;  // boot code, not a table
    const uint8_t type = e[kMbrEntryType];
    const uint32_t sectors = GetLe32(e + kMbrEntrySectors);
    if (type == 0 || sectors == 0) continue;
    if (type == kMbrProtectiveType) {
      ParseGpt(d, len, out);
      return true;
    }
    DiskArea area;
    area.partition = i + 1;
    area.type = HexByte(type);
    area.start = static_cast<uint64_t>(GetLe32(e + kMbrEntryFirstSector)) * kSector;
    area.end = area.start + static_cast<uint64_t>(sectors) * kSector;
    areas.push_back(area);
  }
  if (areas.empty()) return false;
  out->scheme = PartitionScheme::Mbr;
  out->areas = std::move(areas);
  return true;
}

}  // namespace

DiskContents ParseDiskContents(const uint8_t* data, size_t len) {
  DiskContents contents;
  // A boot sector's file system first: its boot code may look like partition entries.
  if (ParseBootSector(data, len, &contents)) return contents;
  if (ParseMbr(data, len, &contents)) return contents;
  // The result can be ignored: a refusal leaves the scheme None and the areas empty, which is the
  // answer for unknown bytes.
  ParseExtSuperblock(data, len, &contents);
  return contents;
}

std::vector<DiskArea> AreasReachingPast(const DiskContents& contents, uint64_t limit) {
  std::vector<DiskArea> past;
  for (const DiskArea& area : contents.areas) {
    // `end` is one past the last byte, so an area that ends exactly at the limit stays out: with
    // limit 1,000, an end of 1,000 is left out and 1,001 is returned.
    if (area.end > limit) past.push_back(area);
  }
  return past;
}

}  // namespace orvane
