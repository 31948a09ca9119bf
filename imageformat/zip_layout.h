// The byte layout of the five ZIP records a compressed image is made of (PKWARE APPNOTE with
// the ZIP64 extensions). Every offset is from the start of its record; all integers are
// little-endian. Nothing else in the program knows these numbers.
//
// File order: local file header at offset 0, the raw deflate data, one central directory
// file header, [ZIP64 end of central directory record, ZIP64 locator] when the central
// directory starts at 0xFFFFFFFF or later, end of central directory record.
#pragma once

#include <cstdint>

namespace orvane::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr uint32_t kEndSignature = 0x06054B50;

// Records that can begin a ZIP file without being an entry's local header.
inline constexpr uint32_t kSplitMarkerSignature = 0x08074B50;   // first bytes of a split archive
inline constexpr uint32_t kSingleSegmentSignature = 0x30304B50;  // "PK00": split, then not needed
inline constexpr uint32_t kDigitalSignatureSignature = 0x05054B50;
inline constexpr uint32_t kArchiveExtraDataSignature = 0x08064B50;

inline constexpr uint16_t kVersion = 45;           // needed to extract, and made by
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;
inline constexpr uint16_t kFlagEncrypted = 1 << 0;
inline constexpr uint16_t kFlagDataDescriptor = 1 << 3;  // CRC-32 and sizes follow the data
inline constexpr uint16_t kFlagStrongEncryption = 1 << 6;
inline constexpr uint16_t kFlagUtf8Name = 1 << 11;  // the name is UTF-8 (language encoding)
inline constexpr uint32_t kExternalAttributes = 0x20;  // the DOS archive bit
// The high byte of "version made by": the system whose conventions the entry follows.
inline constexpr uint16_t kHostMsDos = 0;
inline constexpr uint16_t kHostUnix = 3;
// A Unix host keeps the file's mode in the high half of the external attributes.
inline constexpr uint32_t kUnixModeShift = 16;
inline constexpr uint32_t kUnixRegularFileMode = 0100644;  // a regular file, rw-r--r--
inline constexpr uint32_t kSize32Escape = 0xFFFFFFFF;  // "the size is in the ZIP64 field"
inline constexpr uint16_t kCount16Escape = 0xFFFF;      // "the count is in the ZIP64 record"

// Longest entry name and extra field that the record buffers hold.
inline constexpr uint32_t kNameBufferSize = 260;
inline constexpr uint32_t kMaxNameLength = kNameBufferSize - 1;
inline constexpr uint32_t kExtraBufferSize = 256;
inline constexpr uint32_t kMaxExtraLength = kExtraBufferSize - 1;
inline constexpr uint32_t kCommentBufferSize = 256;

// Local file header: 30 bytes, then the name, then the extra field.
namespace local {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kVersionNeeded = 4;
inline constexpr uint32_t kFlags = 6;
inline constexpr uint32_t kMethod = 8;
inline constexpr uint32_t kTime = 10;
inline constexpr uint32_t kDate = 12;
inline constexpr uint32_t kCrc32 = 14;
inline constexpr uint32_t kCompressedSize = 18;
inline constexpr uint32_t kUncompressedSize = 22;
inline constexpr uint32_t kNameLength = 26;
inline constexpr uint32_t kExtraLength = 28;
inline constexpr uint32_t kFixedSize = 30;
// The longest local header whose name and extra field fit the record buffers.
inline constexpr uint32_t kMaxSize = kFixedSize + kMaxNameLength + kMaxExtraLength;
}  // namespace local

// The ZIP64 extended information block that both headers carry in their extra field.
namespace zip64_extra {
inline constexpr uint16_t kHeaderId = 0x0001;
inline constexpr uint32_t kHeaderIdOffset = 0;
inline constexpr uint32_t kDataSizeOffset = 2;
inline constexpr uint32_t kUncompressedSize = 4;
inline constexpr uint32_t kCompressedSize = 12;
inline constexpr uint16_t kDataSize = 16;   // both sizes
inline constexpr uint16_t kBlockSize = 20;  // header id, data size, both sizes
inline constexpr uint32_t kBlockHeaderSize = 4;
}  // namespace zip64_extra

// Central directory file header: 46 bytes, then name, extra field and comment.
namespace central {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kVersionMadeBy = 4;
inline constexpr uint32_t kVersionNeeded = 6;
inline constexpr uint32_t kFlags = 8;
inline constexpr uint32_t kMethod = 10;
inline constexpr uint32_t kTime = 12;
inline constexpr uint32_t kDate = 14;
inline constexpr uint32_t kCrc32 = 16;
inline constexpr uint32_t kCompressedSize = 20;
inline constexpr uint32_t kUncompressedSize = 24;
inline constexpr uint32_t kNameLength = 28;
inline constexpr uint32_t kExtraLength = 30;
inline constexpr uint32_t kCommentLength = 32;
inline constexpr uint32_t kDiskNumberStart = 34;
inline constexpr uint32_t kInternalAttributes = 36;
inline constexpr uint32_t kExternalAttributes = 38;
inline constexpr uint32_t kLocalHeaderOffset = 42;
inline constexpr uint32_t kFixedSize = 46;
}  // namespace central

// ZIP64 end of central directory record: 56 bytes.
namespace zip64_end {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kRecordSize = 4;  // bytes after this field: 44
inline constexpr uint32_t kVersionMadeBy = 12;
inline constexpr uint32_t kVersionNeeded = 14;
inline constexpr uint32_t kDiskNumber = 16;
inline constexpr uint32_t kDirectoryDisk = 20;
inline constexpr uint32_t kEntriesOnDisk = 24;
inline constexpr uint32_t kTotalEntries = 32;
inline constexpr uint32_t kDirectorySize = 40;
inline constexpr uint32_t kDirectoryOffset = 48;
inline constexpr uint32_t kFixedSize = 56;
inline constexpr uint64_t kRecordSizeValue = kFixedSize - 12;
}  // namespace zip64_end

// ZIP64 end of central directory locator: 20 bytes.
namespace zip64_locator {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kEndRecordDisk = 4;
inline constexpr uint32_t kEndRecordOffset = 8;
inline constexpr uint32_t kTotalDisks = 16;
inline constexpr uint32_t kFixedSize = 20;
}  // namespace zip64_locator

// End of central directory record: 22 bytes, then the comment.
namespace end {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kDiskNumber = 4;
inline constexpr uint32_t kDirectoryDisk = 6;
inline constexpr uint32_t kEntriesOnDisk = 8;
inline constexpr uint32_t kTotalEntries = 10;
inline constexpr uint32_t kDirectorySize = 12;
inline constexpr uint32_t kDirectoryOffset = 16;
inline constexpr uint32_t kCommentLength = 20;
inline constexpr uint32_t kFixedSize = 22;
inline constexpr uint32_t kMaxCommentLength = 0xFFFF;
}  // namespace end

}  // namespace orvane::zip
