/*
 * Turns a ZipRecord into the bytes of one ZIP record, and prepares the entry name and timestamp
 * that such records carry. The signature selects the layout: EncodedSize gives the length,
 * EncodeZipRecord passes the record to the encoder for that layout, and WriteZipRecord uses both
 * to build the bytes in memory before writing them. The encoders copy fields as they are and
 * derive nothing, so the caller must have set lengths, escape values and offsets consistently.
 * EntryName and MakeDosTimestamp fit a path and a calendar time into the limits of the format.
 */
#include "imageformat/zip_record.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "imageformat/little_endian.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// The lengths drive the memcpy calls in AppendTrailingFields, so a larger one would read past the
// record's arrays. All three are checked for every layout, even one that does not write the field.
bool LengthsFit(const ZipRecord& r) {
  return r.name_length <= zip::kNameBufferSize && r.extra_length <= zip::kExtraBufferSize &&
         r.comment_length <= zip::kCommentBufferSize;
}

// Appends name, extra field and comment (as far as the layout carries them) after the
// fixed part; returns the record's full size.
uint32_t AppendTrailingFields(const ZipRecord& r, uint8_t* out, uint32_t fixed, bool name_extra,
                              bool comment) {
  // Copies exactly the stated lengths, with no terminator. A local header with a 10-byte name and
  // a 20-byte extra field ends at 30 + 10 + 20 = 60.
  uint32_t at = fixed;
  if (name_extra) {
    std::memcpy(out + at, r.name, r.name_length);
    at += r.name_length;
    std::memcpy(out + at, r.extra, r.extra_length);
    at += r.extra_length;
  }
  if (comment) {
    std::memcpy(out + at, r.comment, r.comment_length);
    at += r.comment_length;
  }
  return at;
}

uint32_t EncodeLocalHeader(const ZipRecord& r, uint8_t* out) {
  using namespace zip::local;
  PutLe32(out + kSignature, r.signature);
  PutLe16(out + kVersionNeeded, r.version_needed);
  PutLe16(out + kFlags, r.flags);
  PutLe16(out + kMethod, r.method);
  PutLe16(out + kTime, r.time);
  PutLe16(out + kDate, r.date);
  PutLe32(out + kCrc32, r.crc32);
  // The sizes come from the 32-bit fields; the record's 64-bit sizes are not consulted, so a ZIP64
  // entry needs 0xFFFFFFFF here and its block already placed in extra.
  PutLe32(out + kCompressedSize, r.compressed_size32);
  PutLe32(out + kUncompressedSize, r.uncompressed_size32);
  PutLe16(out + kNameLength, r.name_length);
  PutLe16(out + kExtraLength, r.extra_length);
  return AppendTrailingFields(r, out, kFixedSize, true, false);
}

uint32_t EncodeCentralHeader(const ZipRecord& r, uint8_t* out) {
  using namespace zip::central;
  PutLe32(out + kSignature, r.signature);
  PutLe16(out + kVersionMadeBy, r.version_made_by);
  PutLe16(out + kVersionNeeded, r.version_needed);
  PutLe16(out + kFlags, r.flags);
  PutLe16(out + kMethod, r.method);
  PutLe16(out + kTime, r.time);
  PutLe16(out + kDate, r.date);
  PutLe32(out + kCrc32, r.crc32);
  PutLe32(out + kCompressedSize, r.compressed_size32);
  PutLe32(out + kUncompressedSize, r.uncompressed_size32);
  PutLe16(out + kNameLength, r.name_length);
  PutLe16(out + kExtraLength, r.extra_length);
  PutLe16(out + kCommentLength, r.comment_length);
  // The shared field is 32 bits wide for the ZIP64 end record; this layout has room for its low 16
  // bits only.
  PutLe16(out + kDiskNumberStart, static_cast<uint16_t>(r.directory_disk));
  PutLe16(out + kInternalAttributes, r.internal_attributes);
  PutLe32(out + kExternalAttributes, r.external_attributes);
  PutLe32(out + kLocalHeaderOffset, r.local_header_offset);
  return AppendTrailingFields(r, out, kFixedSize, true, true);
}

uint32_t EncodeZip64End(const ZipRecord& r, uint8_t* out) {
  using namespace zip::zip64_end;
  PutLe32(out + kSignature, r.signature);
  // Taken from the record, not computed: the caller supplies the 44 that
  // zip64_end::kRecordSizeValue holds (56 - 12).
  PutLe64(out + kRecordSize, r.zip64_record_size);
  PutLe16(out + kVersionMadeBy, r.version_made_by);
  PutLe16(out + kVersionNeeded, r.version_needed);
  PutLe32(out + kDiskNumber, r.zip64_disk_number);
  PutLe32(out + kDirectoryDisk, r.directory_disk);
  PutLe64(out + kEntriesOnDisk, r.zip64_entries_on_disk);
  PutLe64(out + kTotalEntries, r.zip64_total_entries);
  PutLe64(out + kDirectorySize, r.directory_size);
  PutLe64(out + kDirectoryOffset, r.directory_offset);
  return kFixedSize;
}

uint32_t EncodeZip64Locator(const ZipRecord& r, uint8_t* out) {
  using namespace zip::zip64_locator;
  PutLe32(out + kSignature, r.signature);
  PutLe32(out + kEndRecordDisk, r.zip64_disk_number);
  PutLe64(out + kEndRecordOffset, r.zip64_end_offset);
  PutLe32(out + kTotalDisks, r.total_disks);
  return kFixedSize;
}

uint32_t EncodeEnd(const ZipRecord& r, uint8_t* out) {
  using namespace zip::end;
  PutLe32(out + kSignature, r.signature);
  PutLe16(out + kDiskNumber, r.disk_number);
  PutLe16(out + kDirectoryDisk, static_cast<uint16_t>(r.directory_disk));
  PutLe16(out + kEntriesOnDisk, r.entries_on_disk);
  PutLe16(out + kTotalEntries, r.total_entries);
  PutLe32(out + kDirectorySize, r.directory_size32);
  PutLe32(out + kDirectoryOffset, r.directory_offset32);
  PutLe16(out + kCommentLength, r.comment_length);
  return AppendTrailingFields(r, out, kFixedSize, false, true);
}

}  // namespace

// Must agree with what the encoders below the same signatures return, because WriteZipRecord
// allocates its buffer from this size. 0 can serve as the refusal since even the shortest layout,
// the locator, takes 20 bytes.
uint32_t EncodedSize(const ZipRecord& r) {
  if (!LengthsFit(r)) return 0;
  switch (r.signature) {
    case zip::kLocalHeaderSignature:
      return zip::local::kFixedSize + r.name_length + r.extra_length;
    case zip::kCentralHeaderSignature:
      return zip::central::kFixedSize + r.name_length + r.extra_length + r.comment_length;
    case zip::kZip64EndSignature:
      return zip::zip64_end::kFixedSize;
    case zip::kZip64LocatorSignature:
      return zip::zip64_locator::kFixedSize;
    case zip::kEndSignature:
      return zip::end::kFixedSize + r.comment_length;
    default:
      return 0;
  }
}

uint32_t EncodeZipRecord(const ZipRecord& r, uint8_t* out) {
  // Refuses the record before the first byte is stored, so `out` is untouched when 0 is returned.
  if (EncodedSize(r) == 0) return 0;
  switch (r.signature) {
    case zip::kLocalHeaderSignature:
      return EncodeLocalHeader(r, out);
    case zip::kCentralHeaderSignature:
      return EncodeCentralHeader(r, out);
    case zip::kZip64EndSignature:
      return EncodeZip64End(r, out);
    case zip::kZip64LocatorSignature:
      return EncodeZip64Locator(r, out);
    case zip::kEndSignature:
      return EncodeEnd(r, out);
    default:
      return 0;
  }
}

Status WriteZipRecord(ByteStream& file, const ZipRecord& record) {
  const uint32_t size = EncodedSize(record);
  if (size == 0) return Status::Error("write ZIP record: unknown record or oversized field");
  std::vector<uint8_t> bytes(size);
  EncodeZipRecord(record, bytes.data());
  return WriteFully(file, bytes.data(), size, "write ZIP record");
}

std::string EntryName(const std::string& image_path) {
  // "C:\img\disk.dd" gives "disk.dd.0". A path without a separator is used whole, and one that
  // ends in a separator leaves an empty component, so the result is just ".0".
  const size_t cut = image_path.find_last_of("/\\:");
  std::string name = cut == std::string::npos ? image_path : image_path.substr(cut + 1);
  // 259 - 2 = 257 bytes, which leaves room for the ".0" added at the end.
  const size_t room = zip::kMaxNameLength - 2;
  if (name.size() > room) {
    // Cut before a whole UTF-8 character: back over the continuation bytes (10xxxxxx) of
    // the character that would be split.
    size_t cut_at = room;
    while (cut_at > 0 && (static_cast<unsigned char>(name[cut_at]) & 0xC0) == 0x80) --cut_at;
    // name[cut_at] is the first byte dropped. If a three-byte character occupies bytes 256 to 258,
    // byte 257 is a continuation byte, the loop steps back to the lead byte at 256, and 256 bytes
    // remain.
    name.resize(cut_at);
  }
  return name + ".0";
}

DosTimestamp MakeDosTimestamp(int year, int month, int day, int hour, int minute, int second) {
  // Only the year is checked; the other parts must already be in range, or they would spill into
  // neighbouring bit fields. Clamping replaces the whole time, giving the first or the last moment
  // of the range.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 59;
  }
  DosTimestamp t;
  // Hours start at bit 11, minutes at bit 5, and seconds are stored halved, so an odd second is
  // rounded down. 13:45:30 becomes 26624 + 1440 + 15 = 28079.
  t.time = static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
  // The year counts from 1980 and starts at bit 9, the month at bit 5. 17 May 2024 becomes 22528 +
  // 160 + 17 = 22705; the last year, 2107, gives 127, the most that seven bits hold.
  t.date = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
  return t;
}

DosTimestamp CurrentDosTimestamp() {
  // std::localtime shares one static result; the lock keeps two callers apart.
  static std::mutex mutex;
  // Held until the return, because `local` points into the shared result and its fields are read
  // only in the last statement.
  std::lock_guard<std::mutex> lock(mutex);
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm* local = std::localtime(&now);
  // A time that cannot be converted yields the earliest date the format can express instead of an
  // error.
  if (!local) return MakeDosTimestamp(1980, 1, 1, 0, 0, 0);
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  return MakeDosTimestamp(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                          local->tm_hour, local->tm_min, local->tm_sec);
}

}  // namespace orvane
