// The central directory of a ZIP archive as far as the probe needs it: the end of central
// directory record found from the file's end (with the ZIP64 end record and its locator
// where present) and the directory's first file header. A streamed entry (flag bit 3:
// CRC-32 and sizes follow its data) has them only there.
#pragma once

#include <cstdint>
#include <string>

#include "stream/byte_stream.h"

namespace orvane {

// The first central directory header, with its 64-bit values resolved through its ZIP64
// extended information block.
struct DirectoryEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  std::string name;             // the name's bytes as stored
  uint64_t directory_offset = 0;  // where the central directory begins
};

enum class DirectoryProblem {
  None,
  NotFound,         // no end record, or records that point outside the file or at no header
  Split,            // the records name another disk: part of a split archive
  NoEntries,        // the directory lists no entry
  SizesUnreadable,  // a value of 0xFFFFFFFF without the ZIP64 field that holds it
};

// Reads the directory of the archive in `file` (`file_length` bytes). Fails only when a read
// or a seek fails; what the file holds is *problem, and *entry where it is None.
Status ReadFirstDirectoryEntry(ByteStream& file, uint64_t file_length, DirectoryProblem* problem,
                               DirectoryEntry* entry);

// The values a header marks as 0xFFFFFFFF taken from its ZIP64 extended information block,
// which holds, in this order, only those that are marked: uncompressed size, compressed
// size, local header offset. False when the block is missing or too short for them.
bool ReadZip64Values(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                     uint64_t* compressed, uint64_t* local_header_offset);

}  // namespace orvane
