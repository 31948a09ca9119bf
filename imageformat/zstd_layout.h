// The Zstandard frame format (RFC 8878) as far as the length of a file's content is read
// from it: frames one after the other, each a header and blocks, or skippable frames.
// All fields are little-endian.
#pragma once

#include <cstdint>

namespace orvane::zstd {

inline constexpr uint32_t kFrameMagic = 0xFD2FB528;
// Skippable frames: magic 0x184D2A50 to 0x184D2A5F, then a 4-byte length of their data.
inline constexpr uint32_t kSkippableMagic = 0x184D2A50;
inline constexpr uint32_t kSkippableMask = 0xFFFFFFF0;
inline constexpr uint32_t kSkippableHeaderSize = 8;
inline constexpr uint32_t kMagicSize = 4;

// The frame header: magic, the descriptor byte, then fields the descriptor sizes.
namespace frame {
inline constexpr uint32_t kDescriptor = 4;
inline constexpr uint32_t kMaxHeaderSize = 18;  // magic, descriptor, window, 4 + 8
// Descriptor bits.
inline constexpr uint8_t kContentSizeFlagShift = 6;  // bits 7-6: content size field's size
inline constexpr uint8_t kSingleSegment = 0x20;      // no window descriptor
inline constexpr uint8_t kReserved = 0x08;           // must be 0
inline constexpr uint8_t kChecksum = 0x04;           // a 4-byte checksum follows the last block
inline constexpr uint8_t kDictionaryIdMask = 0x03;   // the dictionary id field's size: 0 1 2 4
inline constexpr uint32_t kDictionaryIdSizes[4] = {0, 1, 2, 4};
// The content size field's size by its flag; flag 0 is 1 byte with a single segment.
inline constexpr uint32_t kContentSizeSizes[4] = {0, 2, 4, 8};
inline constexpr uint64_t kTwoByteContentSizeBias = 256;  // a 2-byte field holds size - 256
inline constexpr uint32_t kChecksumSize = 4;
}  // namespace frame

// A block header: 3 bytes, little-endian.
namespace block {
inline constexpr uint32_t kHeaderSize = 3;
inline constexpr uint32_t kLast = 0x1;   // bit 0: the frame's last block
inline constexpr uint32_t kTypeShift = 1;  // bits 2-1
inline constexpr uint32_t kTypeMask = 0x3;
inline constexpr uint32_t kSizeShift = 3;  // bits 23-3
enum Type : uint32_t { kRaw = 0, kRle = 1, kCompressed = 2, kReservedType = 3 };
// The largest a block's content may be.
inline constexpr uint32_t kMaxSize = 128 * 1024;
}  // namespace block

}  // namespace orvane::zstd
