/*
 * Finds a ZIP archive's central directory by working inwards from the end of the file, and returns
 * the first entry it lists. ReadFirstDirectoryEntry reads the tail, has FindEndRecord pick out the
 * end record, and lets ReadZip64Place replace that record's narrow values when a ZIP64 locator
 * stands in front of it. The first central header is then read at the resulting offset, and
 * ReadZip64Values swaps its marked values for 64-bit ones. Offsets and lengths found in the
 * archive are compared with the file's length before anything is read through them.
 */
#include "imageformat/zip_directory.h"

#include <algorithm>
#include <vector>

#include "imageformat/little_endian.h"
#include "imageformat/zip_layout.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// Where the central directory lies and on which disk, from the end records.
struct DirectoryPlace {
  uint64_t offset = 0;
  uint64_t entries = 0;
  uint32_t disk = 0;            // the number of the disk holding the end record
  uint32_t directory_disk = 0;  // the disk where the directory starts
  // Only a locator overwrites this, so an archive without one counts as a single disk in the split
  // test.
  uint32_t total_disks = 1;
};

// Seeks from the beginning each time, so callers need not care where an earlier read left the
// position.
Status ReadAt(ByteStream& file, uint64_t offset, uint8_t* to, uint32_t len) {
  Status s = file.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
  if (s.ok()) s = ReadFully(file, to, len, "read the ZIP archive's directory");
  return s;
}

// The end record is the last thing in the file: its comment reaches exactly to the end. It
// is looked for from the end backwards, so that a comment holding the signature is passed.
bool FindEndRecord(const std::vector<uint8_t>& tail, size_t* at) {
  if (tail.size() < zip::end::kFixedSize) return false;
  // The first p tried is size - 22, the place of a record without a comment: in a tail of 100
  // bytes that is 78, and 78 + 22 + 0 = 100 matches. The decrement inside the condition lets p
  // reach 0 without the unsigned counter wrapping.
  for (size_t p = tail.size() - zip::end::kFixedSize + 1; p-- > 0;) {
    if (GetLe32(tail.data() + p) != zip::kEndSignature) continue;
    const size_t comment = GetLe16(tail.data() + p + zip::end::kCommentLength);
    if (p + zip::end::kFixedSize + comment == tail.size()) {
      *at = p;
      return true;
    }
  }
  return false;
}

// The ZIP64 end record that the locator before the end record points at.
DirectoryProblem ReadZip64Place(ByteStream& file, uint64_t file_length, const uint8_t* locator,
                                DirectoryPlace* place, Status* status) {
  place->total_disks = GetLe32(locator + zip::zip64_locator::kTotalDisks);
  const uint64_t record_offset = GetLe64(locator + zip::zip64_locator::kEndRecordOffset);
  // The first comparison has to come first: it keeps the unsigned subtraction in the second from
  // wrapping to a huge value.
  if (record_offset > file_length || file_length - record_offset < zip::zip64_end::kFixedSize) {
    return DirectoryProblem::NotFound;
  }
  uint8_t record[zip::zip64_end::kFixedSize];
  *status = ReadAt(file, record_offset, record, sizeof record);
  // None here only means that no verdict was reached, so the caller has to look at *status before
  // the returned problem.
  if (!status->ok()) return DirectoryProblem::None;
  if (GetLe32(record + zip::zip64_end::kSignature) != zip::kZip64EndSignature) {
    return DirectoryProblem::NotFound;
  }
  place->disk = GetLe32(record + zip::zip64_end::kDiskNumber);
  place->directory_disk = GetLe32(record + zip::zip64_end::kDirectoryDisk);
  place->entries = GetLe64(record + zip::zip64_end::kTotalEntries);
  place->offset = GetLe64(record + zip::zip64_end::kDirectoryOffset);
  return DirectoryProblem::None;
}

}  // namespace

bool ReadZip64Values(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                     uint64_t* compressed, uint64_t* local_header_offset) {
  using namespace zip::zip64_extra;
  uint64_t* wanted[] = {uncompressed, compressed, local_header_offset};
  uint32_t at = 0;
  // `at` never passes extra_length, because each block is checked against the remaining bytes
  // before it is skipped. One to three leftover bytes cannot hold a block header and are ignored.
  while (extra_length - at >= kBlockHeaderSize) {
    const uint16_t id = GetLe16(extra + at + kHeaderIdOffset);
    const uint32_t data_size = GetLe16(extra + at + kDataSizeOffset);
    if (data_size > extra_length - at - kBlockHeaderSize) return false;  // block overruns
    if (id == kHeaderId) {
      uint32_t field = at + kBlockHeaderSize;
      const uint32_t end = field + data_size;
      for (uint64_t* value : wanted) {
        // Unmarked values take no room in the block. With only the uncompressed size marked, 8
        // bytes of data are enough: field starts at 4, end is 12, and the other two values are
        // passed over.
        if (*value != zip::kSize32Escape) continue;
        // Values resolved before this point stay replaced, so after false the outputs may be a mix
        // of old and new.
        if (end - field < 8) return false;
        *value = GetLe64(extra + field);
        field += 8;
      }
      return true;
    }
    at += kBlockHeaderSize + data_size;
  }
  // Without a ZIP64 block the 32-bit values stand as they are, provided none of them is marked.
  return std::none_of(std::begin(wanted), std::end(wanted),
                      [](const uint64_t* v) { return *v == zip::kSize32Escape; });
}

Status ReadFirstDirectoryEntry(ByteStream& file, uint64_t file_length, DirectoryProblem* problem,
                               DirectoryEntry* entry) {
  *problem = DirectoryProblem::NotFound;
  // The end record with the longest comment, and the ZIP64 locator in front of it.
  const uint64_t tail_length = std::min<uint64_t>(
      file_length, zip::zip64_locator::kFixedSize + zip::end::kFixedSize + zip::end::kMaxCommentLength);
  std::vector<uint8_t> tail(static_cast<size_t>(tail_length));
  // At most 20 + 22 + 65535 = 65577 bytes are read; a shorter file is read whole.
  Status s = ReadAt(file, file_length - tail_length, tail.data(), static_cast<uint32_t>(tail.size()));
  if (!s.ok()) return s;
  size_t at = 0;
  if (!FindEndRecord(tail, &at)) return Status::Ok();
  const uint8_t* end = tail.data() + at;

  DirectoryPlace place;
  place.disk = GetLe16(end + zip::end::kDiskNumber);
  place.directory_disk = GetLe16(end + zip::end::kDirectoryDisk);
  place.entries = GetLe16(end + zip::end::kTotalEntries);
  place.offset = GetLe32(end + zip::end::kDirectoryOffset);
  // The test on `at` keeps the look backwards inside the tail. Even with the longest comment the
  // record starts at 65577 - 22 - 65535 = 20, just leaving room for the locator.
  const bool has_locator =
      at >= zip::zip64_locator::kFixedSize &&
      GetLe32(end - zip::zip64_locator::kFixedSize) == zip::kZip64LocatorSignature;
  if (has_locator) {
    *problem = ReadZip64Place(file, file_length, end - zip::zip64_locator::kFixedSize, &place, &s);
    if (!s.ok() || *problem != DirectoryProblem::None) return s;
    *problem = DirectoryProblem::NotFound;
  } else if (place.offset == zip::kSize32Escape || place.entries == zip::kCount16Escape) {
    return Status::Ok();  // values kept in a ZIP64 record the file does not have
  }
  // Checked before the offset is used, since an offset on another disk says nothing about this
  // file.
  if (place.disk != 0 || place.directory_disk != 0 || place.total_disks > 1) {
    *problem = DirectoryProblem::Split;
    return Status::Ok();
  }
  if (place.entries == 0) {
    *problem = DirectoryProblem::NoEntries;
    return Status::Ok();
  }

  // The first central header: its fixed part, then name and extra field.
  if (place.offset > file_length || file_length - place.offset < zip::central::kFixedSize) {
    return Status::Ok();
  }
  uint8_t fixed[zip::central::kFixedSize];
  s = ReadAt(file, place.offset, fixed, sizeof fixed);
  if (!s.ok()) return s;
  if (GetLe32(fixed + zip::central::kSignature) != zip::kCentralHeaderSignature) return Status::Ok();
  const uint32_t name_length = GetLe16(fixed + zip::central::kNameLength);
  const uint32_t extra_length = GetLe16(fixed + zip::central::kExtraLength);
  const uint64_t fields_at = place.offset + zip::central::kFixedSize;
  // Cannot wrap, because the check above left at least the fixed part between place.offset and the
  // end of the file.
  if (file_length - fields_at < name_length + extra_length) return Status::Ok();
  std::vector<uint8_t> fields(name_length + extra_length);
  if (!fields.empty()) {
    s = ReadAt(file, fields_at, fields.data(), static_cast<uint32_t>(fields.size()));
    if (!s.ok()) return s;
  }

  entry->flags = GetLe16(fixed + zip::central::kFlags);
  entry->method = GetLe16(fixed + zip::central::kMethod);
  entry->crc32 = GetLe32(fixed + zip::central::kCrc32);
  // The 32-bit values are widened first, so that ReadZip64Values can recognise 0xFFFFFFFF and
  // replace it in place.
  entry->uncompressed_size = GetLe32(fixed + zip::central::kUncompressedSize);
  entry->compressed_size = GetLe32(fixed + zip::central::kCompressedSize);
  entry->local_header_offset = GetLe32(fixed + zip::central::kLocalHeaderOffset);
  entry->name.assign(fields.begin(), fields.begin() + name_length);
  entry->directory_offset = place.offset;
  if (!ReadZip64Values(fields.data() + name_length, extra_length, &entry->uncompressed_size,
                       &entry->compressed_size, &entry->local_header_offset)) {
    *problem = DirectoryProblem::SizesUnreadable;
    return Status::Ok();
  }
  *problem = DirectoryProblem::None;
  return Status::Ok();
}

}  // namespace orvane
