// The archive a compressed backup writes: one deflated entry, framed by its local header
// at the start and the central directory and end records after the deflate data.
#pragma once

#include <cstdint>
#include <string>

#include "imageformat/zip_record.h"
#include "stream/byte_stream.h"

namespace orvane {

struct ZipEntry {
  std::string name;               // EntryName of the image path
  DosTimestamp modified;
  bool zip64 = false;             // sizes in the ZIP64 extra field
  uint64_t uncompressed_size = 0; // the planned image size
  // Known only at the end; written as 0 in the local header and patched.
  uint64_t compressed_size = 0;
  uint32_t crc32 = 0;
  uint64_t local_header_offset = 0;
};

// Whether an entry takes the ZIP64 form. A disk of 0xFFFFFFFF bytes or more always does.
// A smaller disk does too when deflate's worst-case growth of the planned size could reach
// 0xFFFFFFFF, since the plain form could not record such a compressed size.
bool EntryNeedsZip64(uint64_t drive_size, uint64_t planned_size);

// The local header's size in the file: where the deflate data starts (30 + n, or 50 + n
// in the ZIP64 form).
uint64_t LocalHeaderSize(const ZipEntry& entry);

// The local header's bytes (LocalHeaderSize of them, at most 309), with CRC-32 and
// compressed size as 0.
uint32_t EncodeLocalHeader(const ZipEntry& entry, uint8_t* out);

// Writes the local header at the current position, recording that position in the entry.
// CRC-32 and compressed size are written as 0; CompleteArchive patches them.
Status WriteLocalHeader(ByteStream& file, ZipEntry* entry);

// Completes the archive after the deflate data, from the current position: the central
// directory header, the ZIP64 end record and locator when the directory starts at
// 0xFFFFFFFF or later, the end record, then the patches of CRC-32 and compressed size in
// the local header. Every step is tried even after an earlier one failed (a failed backup
// still leaves a closed archive behind); the first failure is returned.
Status CompleteArchive(ByteStream& file, const ZipEntry& entry);

}  // namespace orvane
