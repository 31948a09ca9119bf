#include "storage/linux/filesystem_signature.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {

namespace {

// Boot sector (FAT, exFAT, NTFS) offsets.
constexpr size_t kOemName = 3;             // 8 bytes: "EXFAT   ", "NTFS    "
constexpr size_t kBytesPerSector = 11;     // 16-bit little-endian
constexpr size_t kSectorsPerCluster = 13;  // 8-bit, a power of two
constexpr size_t kReservedSectors = 14;    // 16-bit, at least 1 on FAT
constexpr size_t kFatCount = 16;           // 8-bit, 1 or 2
constexpr size_t kFat16TypeText = 54;      // "FAT12   ", "FAT16   ", "FAT     "
constexpr size_t kFat32TypeText = 82;      // "FAT32   "
constexpr size_t kBootSignature = 510;     // 0x55 0xAA
// ext2/3/4: the superblock starts at byte 1024, its magic 0xEF53 at offset 56 within it.
constexpr size_t kExtMagic = 1024 + 56;
// XFS: "XFSB" at the start of the first sector.

bool Has(const uint8_t* p, size_t len, size_t offset, const char* text) {
  const size_t n = std::strlen(text);
  return offset + n <= len && std::memcmp(p + offset, text, n) == 0;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

bool HasFatBootSector(const uint8_t* p, size_t len) {
  if (len < 512 || p[kBootSignature] != 0x55 || p[kBootSignature + 1] != 0xAA) return false;
  const unsigned bps = Le16(p + kBytesPerSector);
  if (bps < 512 || bps > 4096 || !IsPowerOfTwo(bps)) return false;
  if (!IsPowerOfTwo(p[kSectorsPerCluster])) return false;
  if (Le16(p + kReservedSectors) == 0) return false;
  if (p[kFatCount] != 1 && p[kFatCount] != 2) return false;
  return Has(p, len, kFat16TypeText, "FAT") || Has(p, len, kFat32TypeText, "FAT32");
}

}  // namespace

bool HasFilesystemSignature(const uint8_t* p, size_t len) {
  if (Has(p, len, kOemName, "EXFAT   ") || Has(p, len, kOemName, "NTFS    ")) return true;
  if (HasFatBootSector(p, len)) return true;
  if (kExtMagic + 2 <= len && p[kExtMagic] == 0x53 && p[kExtMagic + 1] == 0xEF) return true;
  return Has(p, len, 0, "XFSB");
}

bool ReadDeviceStart(int fd, uint8_t* start, size_t len, size_t* got) {
  *got = 0;
  while (*got < len) {
    const ssize_t n = ::pread(fd, start + *got, len - *got, static_cast<off_t>(*got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    *got += static_cast<size_t>(n);
  }
  return *got > 0;
}

}  // namespace orvane
