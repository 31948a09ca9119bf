// The byte layout of a gzip file (RFC 1952): one or more members, each a header, a raw
// deflate stream and a trailer. All integers are little-endian. Nothing else in the program
// knows these numbers.
//
// Member: ID1 ID2 CM FLG MTIME(4) XFL OS, then as FLG says: XLEN(2) and XLEN bytes (FEXTRA),
// a zero-terminated name (FNAME), a zero-terminated comment (FCOMMENT), the low 16 bits of
// the CRC-32 of the header so far (FHCRC); the deflate data; CRC32(4) and ISIZE(4), the
// uncompressed length modulo 2^32.
#pragma once

#include <cstdint>

namespace orvane::gzip {

inline constexpr uint8_t kId1 = 0x1F;
inline constexpr uint8_t kId2 = 0x8B;
inline constexpr uint8_t kMethodDeflate = 8;  // CM: the only method RFC 1952 defines
inline constexpr uint32_t kMagicSize = 3;     // ID1 ID2 CM

// FLG bits.
inline constexpr uint8_t kFlagText = 1 << 0;
inline constexpr uint8_t kFlagHeaderCrc = 1 << 1;
inline constexpr uint8_t kFlagExtra = 1 << 2;
inline constexpr uint8_t kFlagName = 1 << 3;
inline constexpr uint8_t kFlagComment = 1 << 4;
inline constexpr uint8_t kFlagsReserved = 0xE0;  // a reader must refuse a member setting them

// The fixed part of a member header.
inline constexpr uint32_t kId1Offset = 0;
inline constexpr uint32_t kId2Offset = 1;
inline constexpr uint32_t kMethodOffset = 2;
inline constexpr uint32_t kFlagsOffset = 3;
inline constexpr uint32_t kFixedHeaderSize = 10;
inline constexpr uint32_t kExtraLengthSize = 2;
inline constexpr uint32_t kHeaderCrcSize = 2;

// The trailer after a member's deflate data.
inline constexpr uint32_t kTrailerCrc32 = 0;
inline constexpr uint32_t kTrailerIsize = 4;
inline constexpr uint32_t kTrailerSize = 8;

// The shortest member: the fixed header, an empty final block (2 bytes), the trailer.
inline constexpr uint32_t kSmallestMemberSize = kFixedHeaderSize + 2 + kTrailerSize;

}  // namespace orvane::gzip
