// ZipRecord, the in-memory form of every ZIP record a compressed image holds, and
// WriteZipRecord, which encodes one record at the handle's current position.
#pragma once

#include <cstdint>
#include <string>

#include "imageformat/zip_layout.h"
#include "stream/byte_stream.h"

namespace orvane {

// One field for each field of the five layouts, of the width it has in the file; a field
// that several layouts carry is one field here. A caller value-initialises the record
// (ZipRecord r{}) before filling it, so every field a layout does not set is written as 0.
struct ZipRecord {
  uint32_t signature;              // selects the layout
  uint16_t version_made_by;        // central header, ZIP64 end record
  uint16_t version_needed;         // local header, central header, ZIP64 end record
  uint16_t flags;
  uint16_t method;
  uint16_t time;                   // MS-DOS time
  uint16_t date;                   // MS-DOS date
  uint32_t crc32;
  uint32_t compressed_size32;      // 0xFFFFFFFF: see compressed_size
  uint32_t uncompressed_size32;    // 0xFFFFFFFF: see uncompressed_size
  uint16_t name_length;
  uint16_t extra_length;
  uint16_t comment_length;         // central header, end record
  uint16_t disk_number;            // end record: number of this disk
  uint32_t directory_disk;         // disk where the central directory starts (also the
                                   // central header's disk number start)
  uint16_t internal_attributes;
  uint32_t external_attributes;
  uint32_t local_header_offset;
  uint16_t entries_on_disk;        // end record
  uint16_t total_entries;          // end record
  uint32_t directory_size32;       // end record
  uint32_t directory_offset32;     // end record; 0xFFFFFFFF: see directory_offset
  uint64_t zip64_record_size;      // ZIP64 end record: bytes after this field
  uint32_t zip64_disk_number;      // ZIP64 end record; also the locator's disk of that record
  uint64_t zip64_entries_on_disk;
  uint64_t zip64_total_entries;
  uint64_t directory_size;         // ZIP64 end record
  uint64_t directory_offset;       // ZIP64 end record
  uint64_t zip64_end_offset;       // locator
  uint32_t total_disks;            // locator
  uint64_t uncompressed_size;      // the entry's sizes, whatever form the headers take
  uint64_t compressed_size;
  char name[zip::kNameBufferSize];
  uint8_t extra[zip::kExtraBufferSize];
  char comment[zip::kCommentBufferSize];
};

// The size the record takes in the file: fixed part, name, extra field and comment of its
// layout. 0 for an unknown signature or lengths beyond the buffers.
uint32_t EncodedSize(const ZipRecord& record);

// Encodes `record` into `out` (at least EncodedSize bytes). Returns the bytes encoded, 0 when
// the record cannot be encoded (unknown signature, a length beyond its buffer).
uint32_t EncodeZipRecord(const ZipRecord& record, uint8_t* out);

// Writes the record at the handle's current position. Fails without writing anything for
// an unknown signature or lengths beyond the buffers; a failed write leaves the record
// partly written.
Status WriteZipRecord(ByteStream& file, const ZipRecord& record);

// The entry name for an image path: its last component (after the last '/', '\' or drive
// colon) followed by ".0", cut so that it fits the 259-byte name buffer without splitting a
// UTF-8 character.
std::string EntryName(const std::string& image_path);

struct DosTimestamp {
  uint16_t time = 0;
  uint16_t date = 0;
};
// MS-DOS time and date of a calendar time (month 1 to 12). Years outside 1980 to 2107,
// which the date field cannot hold, are clamped.
DosTimestamp MakeDosTimestamp(int year, int month, int day, int hour, int minute, int second);
// The current local time as MS-DOS time and date.
DosTimestamp CurrentDosTimestamp();

}  // namespace orvane
