#include "imageformat/zip_archive.h"

#include <cstring>

#include "imageformat/little_endian.h"

namespace orvane {

namespace {

// Stored blocks add 5 bytes per 64 KiB and Huffman-coded blocks of incompressible data a
// little more; 1/64 of the data plus a block's worth covers every codec we use.
uint64_t DeflateWorstCase(uint64_t size) { return size + size / 64 + 65536; }

void FillNameAndZip64Extra(const ZipEntry& entry, ZipRecord* r) {
  r->name_length = static_cast<uint16_t>(entry.name.size());
  std::memcpy(r->name, entry.name.data(), entry.name.size());
  r->uncompressed_size = entry.uncompressed_size;
  r->compressed_size = entry.compressed_size;
  if (!entry.zip64) {
    r->uncompressed_size32 = static_cast<uint32_t>(entry.uncompressed_size);
    r->compressed_size32 = static_cast<uint32_t>(entry.compressed_size);
    return;
  }
  r->uncompressed_size32 = zip::kSize32Escape;
  r->compressed_size32 = zip::kSize32Escape;
  r->extra_length = zip::zip64_extra::kBlockSize;
  using namespace zip::zip64_extra;
  PutLe16(r->extra + kHeaderIdOffset, kHeaderId);
  PutLe16(r->extra + kDataSizeOffset, kDataSize);
  PutLe64(r->extra + kUncompressedSize, entry.uncompressed_size);
  PutLe64(r->extra + kCompressedSize, entry.compressed_size);
}

// Names are UTF-8. An ASCII name reads the same in every code page and keeps the flags 0;
// any other name says it is UTF-8, or archive tools would read it in their own code page.
bool IsAscii(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

uint16_t NameFlags(const std::string& name) { return IsAscii(name) ? 0 : zip::kFlagUtf8Name; }

// Info-ZIP's unzip reads the name of an entry made on MS-DOS in the DOS code page even when
// the UTF-8 flag is set; the name of an entry made on Unix it takes as it is. An entry with
// a non-ASCII name is therefore made "on Unix", with a regular file's mode in the high half
// of its external attributes beside the DOS archive bit, which Windows tools read as before.
uint16_t VersionMadeBy(const std::string& name) {
  return static_cast<uint16_t>((IsAscii(name) ? zip::kHostMsDos : zip::kHostUnix) << 8 |
                               zip::kVersion);
}

uint32_t ExternalAttributes(const std::string& name) {
  if (IsAscii(name)) return zip::kExternalAttributes;
  return zip::kUnixRegularFileMode << zip::kUnixModeShift | zip::kExternalAttributes;
}

void FillCommonHeaderFields(const ZipEntry& entry, ZipRecord* r) {
  r->version_needed = zip::kVersion;
  r->flags = NameFlags(entry.name);
  r->method = zip::kMethodDeflate;
  r->time = entry.modified.time;
  r->date = entry.modified.date;
}

Status Keep(Status first, Status next) { return first.ok() ? next : first; }

// One patch of the local header: `len` bytes of `value` at `offset` from its start.
Status Patch(ByteStream& file, const ZipEntry& entry, uint32_t offset, uint64_t value,
             uint32_t len) {
  uint8_t bytes[8];
  PutLe64(bytes, value);
  Status s = file.Seek(static_cast<int64_t>(entry.local_header_offset + offset), SeekFrom::Begin);
  if (!s.ok()) return s;
  uint32_t written = 0;
  s = file.Write(bytes, len, &written);
  if (s.ok() && written != len) s = Status::Error("patch the local header: short write");
  return s;
}

}  // namespace

bool EntryNeedsZip64(uint64_t drive_size, uint64_t planned_size) {
  return drive_size >= zip::kSize32Escape || DeflateWorstCase(planned_size) >= zip::kSize32Escape;
}

uint64_t LocalHeaderSize(const ZipEntry& entry) {
  return zip::local::kFixedSize + entry.name.size() + (entry.zip64 ? zip::zip64_extra::kBlockSize : 0);
}

namespace {

ZipRecord LocalHeaderRecord(const ZipEntry& entry) {
  ZipEntry blank = entry;
  blank.crc32 = 0;
  blank.compressed_size = 0;
  ZipRecord r{};
  r.signature = zip::kLocalHeaderSignature;
  FillCommonHeaderFields(blank, &r);
  FillNameAndZip64Extra(blank, &r);
  return r;
}

}  // namespace

uint32_t EncodeLocalHeader(const ZipEntry& entry, uint8_t* out) {
  if (entry.name.size() > zip::kMaxNameLength) return 0;
  return EncodeZipRecord(LocalHeaderRecord(entry), out);
}

Status WriteLocalHeader(ByteStream& file, ZipEntry* entry) {
  if (entry->name.size() > zip::kMaxNameLength) return Status::Error("entry name too long");
  uint64_t at = 0;
  Status s = file.Seek(0, SeekFrom::Current, &at);
  if (!s.ok()) return s;
  entry->local_header_offset = at;
  return WriteZipRecord(file, LocalHeaderRecord(*entry));
}

Status CompleteArchive(ByteStream& file, const ZipEntry& entry) {
  uint64_t directory_offset = 0;
  Status first = file.Seek(0, SeekFrom::Current, &directory_offset);
  if (!entry.zip64 && entry.compressed_size >= zip::kSize32Escape) {
    first = Keep(first, Status::Error("the compressed data outgrew the plain ZIP entry"));
  }

  ZipRecord r{};
  r.signature = zip::kCentralHeaderSignature;
  r.version_made_by = VersionMadeBy(entry.name);
  FillCommonHeaderFields(entry, &r);
  r.crc32 = entry.crc32;
  FillNameAndZip64Extra(entry, &r);
  r.external_attributes = ExternalAttributes(entry.name);
  r.local_header_offset = static_cast<uint32_t>(entry.local_header_offset);
  first = Keep(first, WriteZipRecord(file, r));

  uint64_t directory_end = 0;
  first = Keep(first, file.Seek(0, SeekFrom::Current, &directory_end));
  const uint64_t directory_size = directory_end - directory_offset;
  const bool zip64_end = directory_offset >= zip::kSize32Escape;

  if (zip64_end) {
    ZipRecord e{};
    e.signature = zip::kZip64EndSignature;
    e.zip64_record_size = zip::zip64_end::kRecordSizeValue;
    e.version_made_by = zip::kVersion;
    e.version_needed = zip::kVersion;
    e.zip64_entries_on_disk = 1;
    e.zip64_total_entries = 1;
    e.directory_size = directory_size;
    e.directory_offset = directory_offset;
    first = Keep(first, WriteZipRecord(file, e));

    ZipRecord l{};
    l.signature = zip::kZip64LocatorSignature;
    l.zip64_end_offset = directory_end;
    l.total_disks = 1;
    first = Keep(first, WriteZipRecord(file, l));
  }

  ZipRecord end{};
  end.signature = zip::kEndSignature;
  end.entries_on_disk = 1;
  end.total_entries = 1;
  end.directory_size32 = static_cast<uint32_t>(directory_size);
  end.directory_offset32 =
      zip64_end ? zip::kSize32Escape : static_cast<uint32_t>(directory_offset);
  first = Keep(first, WriteZipRecord(file, end));

  first = Keep(first, Patch(file, entry, zip::local::kCrc32, entry.crc32, 4));
  if (entry.zip64) {
    const uint32_t at = zip::local::kFixedSize + static_cast<uint32_t>(entry.name.size()) +
                        zip::zip64_extra::kCompressedSize;
    first = Keep(first, Patch(file, entry, at, entry.compressed_size, 8));
  } else {
    first = Keep(first, Patch(file, entry, zip::local::kCompressedSize, entry.compressed_size, 4));
  }
  return first;
}

}  // namespace orvane
