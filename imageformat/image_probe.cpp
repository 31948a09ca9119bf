#include "imageformat/image_probe.h"

#include <cstring>
#include <memory>

#include "imageformat/gzip_layout.h"
#include "imageformat/little_endian.h"
#include "imageformat/zip_directory.h"
#include "imageformat/stream_formats.h"
#include "imageformat/zstd_layout.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// The signatures of the compressed formats that are refused, as their files begin.
struct ForeignSignature {
  NotUsableReason reason;
  size_t length;
  uint8_t bytes[6];
};

const ForeignSignature kForeignSignatures[] = {
    {NotUsableReason::Xz, 6, {0xFD, '7', 'z', 'X', 'Z', 0x00}},
    {NotUsableReason::Zstd, 4, {0x28, 0xB5, 0x2F, 0xFD}},  // a frame's magic number
};

// bzip2: "BZh" and the block size, '1' to '9' (hundreds of kilobytes).
bool IsBzip2(const uint8_t* head, size_t length) {
  return length >= 4 && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' && head[3] <= '9';
}

NotUsableReason OtherFormatReason(const uint8_t* head, size_t length) {
  for (const ForeignSignature& f : kForeignSignatures) {
    if (length >= f.length && std::memcmp(head, f.bytes, f.length) == 0) return f.reason;
  }
  if (length >= 4 && (GetLe32(head) & zstd::kSkippableMask) == zstd::kSkippableMagic) {
    return NotUsableReason::Zstd;
  }
  if (IsBzip2(head, length)) return NotUsableReason::Bzip2;
  return NotUsableReason::None;
}

// A ZIP record other than a local header at the start of the file.
NotUsableReason ZipRecordReason(uint32_t signature) {
  switch (signature) {
    case zip::kEndSignature:
      return NotUsableReason::EmptyArchive;
    case zip::kSplitMarkerSignature:
    case zip::kSingleSegmentSignature:
      return NotUsableReason::SplitArchive;
    case zip::kCentralHeaderSignature:
    case zip::kZip64EndSignature:
    case zip::kZip64LocatorSignature:
    case zip::kDigitalSignatureSignature:
    case zip::kArchiveExtraDataSignature:
      return NotUsableReason::OtherZipRecord;
    default:
      return NotUsableReason::None;
  }
}

// The stream formats this program reads (imageformat/stream_formats.h), by the reason a
// file of that format was refused for before it did.
bool StreamFormatOf(NotUsableReason reason, ImageFormat* format) {
  switch (reason) {
    case NotUsableReason::Xz:
      *format = ImageFormat::Xz;
      return true;
    case NotUsableReason::Zstd:
      *format = ImageFormat::Zstd;
      return true;
    case NotUsableReason::Bzip2:
      *format = ImageFormat::Bzip2;
      return true;
    default:
      return false;
  }
}

// A stream format named by its signature: its length comes from its records, later.
ImageClass StreamImage(ImageClass c, ImageFormat format) {
  c.kind = ImageKind::Compressed;
  c.format = format;
  c.size_known = false;
  c.image_size = 0;
  return c;
}


// ID1 ID2 and CM 8 (deflate), the only method gzip defines (RFC 1952).
bool IsGzip(const uint8_t* head, size_t length) {
  return length >= gzip::kMagicSize && head[gzip::kId1Offset] == gzip::kId1 &&
         head[gzip::kId2Offset] == gzip::kId2 && head[gzip::kMethodOffset] == gzip::kMethodDeflate;
}

// A gzip file: its length shows only once every member has been read. The last member's
// ISIZE, at the file's end, is the least it can be (ClassifyImageHandle reads it).
ImageClass ClassifyGzipHead(ImageClass c, const uint8_t* head, size_t length) {
  if (length < gzip::kFixedHeaderSize) return NotUsableImage(c, NotUsableReason::HeaderCut);
  // Flags a reader must refuse: a gzip file of a later format, or a damaged one.
  if (head[gzip::kFlagsOffset] & gzip::kFlagsReserved) {
    return NotUsableImage(c, NotUsableReason::Gzip);
  }
  c.kind = ImageKind::Compressed;
  c.format = ImageFormat::Gzip;
  c.size_known = false;
  c.image_size = 0;
  c.data_offset = 0;  // the reader reads the members from the file's start
  return c;
}

void ReadFixedFields(const uint8_t* fixed, ZipRecord* r) {
  using namespace zip::local;
  r->signature = GetLe32(fixed + kSignature);
  r->version_needed = GetLe16(fixed + kVersionNeeded);
  r->flags = GetLe16(fixed + kFlags);
  r->method = GetLe16(fixed + kMethod);
  r->time = GetLe16(fixed + kTime);
  r->date = GetLe16(fixed + kDate);
  r->crc32 = GetLe32(fixed + kCrc32);
  r->compressed_size32 = GetLe32(fixed + kCompressedSize);
  r->uncompressed_size32 = GetLe32(fixed + kUncompressedSize);
  r->name_length = GetLe16(fixed + kNameLength);
  r->extra_length = GetLe16(fixed + kExtraLength);
}

// An entry whose CRC-32 and 64-bit sizes are known and whose data begins at data_offset:
// a compressed image unless it is empty or the file cannot hold its data.
ImageClass ClassifyEntrySizes(ImageClass c) {
  const ZipRecord& r = c.record;
  if (r.compressed_size == 0 && r.uncompressed_size != 0) {
    return NotUsableImage(c, NotUsableReason::Unfinished);
  }
  if (r.uncompressed_size == 0) return NotUsableImage(c, NotUsableReason::EmptyEntry);
  if (r.compressed_size > c.file_length - c.data_offset) {
    return NotUsableImage(c, NotUsableReason::Truncated);
  }
  c.kind = ImageKind::Compressed;
  c.format = ImageFormat::Zip;
  c.image_size = r.uncompressed_size;
  return c;
}

// The file begins with a local header signature: a compressed image, or why not. The
// checks go from what the header says about the entry to what the file holds, so that the
// reason names the entry's kind (an encrypted entry also carries a data descriptor).
ImageClass ClassifyLocalHeader(ImageClass c, const uint8_t* head, size_t length) {
  if (length < zip::local::kFixedSize) return NotUsableImage(c, NotUsableReason::HeaderCut);
  ZipRecord& r = c.record;
  ReadFixedFields(head, &r);
  if (r.flags & (zip::kFlagEncrypted | zip::kFlagStrongEncryption)) {
    return NotUsableImage(c, NotUsableReason::Encrypted);
  }
  if (r.method != zip::kMethodDeflate && r.method != zip::kMethodStored) {
    return NotUsableImage(c, NotUsableReason::NotDeflated);
  }
  if (r.name_length > zip::kMaxNameLength || r.extra_length > zip::kMaxExtraLength) {
    return NotUsableImage(c, NotUsableReason::FieldsTooLong);
  }
  const size_t header_size = zip::local::kFixedSize + r.name_length + r.extra_length;
  if (length < header_size) return NotUsableImage(c, NotUsableReason::HeaderCut);
  std::memcpy(r.name, head + zip::local::kFixedSize, r.name_length);
  std::memcpy(r.extra, head + zip::local::kFixedSize + r.name_length, r.extra_length);
  c.data_offset = header_size;
  // CRC-32 and sizes follow the data: only the central directory tells them.
  if (r.flags & zip::kFlagDataDescriptor) return NotUsableImage(c, NotUsableReason::DataDescriptor);

  if (r.uncompressed_size32 == zip::kSize32Escape || r.compressed_size32 == zip::kSize32Escape) {
    if (!FindZip64Sizes(r.extra, r.extra_length, &r.uncompressed_size, &r.compressed_size)) {
      return NotUsableImage(c, NotUsableReason::SizesUnreadable);
    }
  } else {
    r.uncompressed_size = r.uncompressed_size32;
    r.compressed_size = r.compressed_size32;
  }
  return ClassifyEntrySizes(c);
}

// The entry in `file` whose local header carries a data descriptor: CRC-32 and sizes from
// the archive's first central directory header, which must be this entry's.
Status ClassifyStreamedEntry(ByteStream& file, ImageClass* c) {
  DirectoryProblem problem = DirectoryProblem::None;
  DirectoryEntry entry;
  Status s = ReadFirstDirectoryEntry(file, c->file_length, &problem, &entry);
  if (!s.ok()) return s;
  switch (problem) {
    case DirectoryProblem::None:
      break;
    case DirectoryProblem::Split:
      *c = NotUsableImage(*c, NotUsableReason::SplitArchive);
      return Status::Ok();
    case DirectoryProblem::SizesUnreadable:
      *c = NotUsableImage(*c, NotUsableReason::SizesUnreadable);
      return Status::Ok();
    case DirectoryProblem::NoEntries:
      *c = NotUsableImage(*c, NotUsableReason::DirectoryMismatch);
      return Status::Ok();
    case DirectoryProblem::NotFound:
      return Status::Ok();  // stays DataDescriptor: its sizes cannot be found
  }
  ZipRecord& r = c->record;
  const bool same_entry = entry.local_header_offset == 0 && entry.method == r.method &&
                          entry.name == std::string(r.name, r.name_length);
  // The data, as the directory sizes it, must end before the directory begins.
  if (!same_entry || entry.directory_offset < c->data_offset ||
      entry.compressed_size > entry.directory_offset - c->data_offset) {
    *c = NotUsableImage(*c, NotUsableReason::DirectoryMismatch);
    return Status::Ok();
  }
  r.crc32 = entry.crc32;
  r.uncompressed_size = entry.uncompressed_size;
  r.compressed_size = entry.compressed_size;
  c->reason = NotUsableReason::None;
  *c = ClassifyEntrySizes(*c);
  return Status::Ok();
}

// The ISIZE of a gzip file's last member: its last four bytes, unless the file is too short
// to hold a member (then 0; the reader says what is wrong).
Status ReadLastIsize(ByteStream& file, uint64_t file_length, uint64_t* isize) {
  *isize = 0;
  if (file_length < gzip::kSmallestMemberSize) return Status::Ok();
  uint8_t last[4];
  Status s = file.Seek(static_cast<int64_t>(file_length - sizeof last), SeekFrom::Begin);
  if (s.ok()) s = ReadFully(file, last, sizeof last, "read the end of the image file");
  if (s.ok()) *isize = GetLe32(last);
  return s;
}

}  // namespace

bool FindZip64Sizes(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                    uint64_t* compressed) {
  // A local header's block holds both sizes, whichever of them is marked.
  uint64_t u = zip::kSize32Escape, c = zip::kSize32Escape, offset = 0;
  if (!ReadZip64Values(extra, extra_length, &u, &c, &offset)) return false;
  *uncompressed = u;
  *compressed = c;
  return true;
}

ImageClass NotUsableImage(ImageClass image, NotUsableReason reason) {
  image.kind = ImageKind::NotUsable;
  image.reason = reason;
  return image;
}

ImageClass ClassifyImageHead(const uint8_t* head, size_t head_length, uint64_t file_length) {
  ImageClass c;
  c.file_length = file_length;
  if (head_length > file_length) head_length = static_cast<size_t>(file_length);
  if (head_length >= 4) {
    const uint32_t signature = GetLe32(head);
    if (signature == zip::kLocalHeaderSignature) return ClassifyLocalHeader(c, head, head_length);
    const NotUsableReason zip_record = ZipRecordReason(signature);
    if (zip_record != NotUsableReason::None) return NotUsableImage(c, zip_record);
  }
  if (IsGzip(head, head_length)) return ClassifyGzipHead(c, head, head_length);
  const NotUsableReason other = OtherFormatReason(head, head_length);
  ImageFormat stream_format;
  if (StreamFormatOf(other, &stream_format)) return StreamImage(c, stream_format);
  if (other != NotUsableReason::None) return NotUsableImage(c, other);
  c.image_size = file_length;
  return c;  // raw
}

Status ClassifyImageHandle(ByteStream& file, uint64_t file_length, ImageClass* result) {
  uint8_t head[kImageHeadSize];
  uint32_t length = 0;
  // A file shorter than the head gives a shorter head.
  Status s = ReadUpTo(file, head, static_cast<uint32_t>(sizeof head), &length);
  if (!s.ok()) return s;
  *result = ClassifyImageHead(head, length, file_length);
  if (result->reason == NotUsableReason::DataDescriptor) {
    s = ClassifyStreamedEntry(file, result);
    if (!s.ok()) return s;
  }
  if (result->kind != ImageKind::Compressed) return Status::Ok();
  if (result->format == ImageFormat::Gzip) {
    s = ReadLastIsize(file, file_length, &result->image_size);
    if (!s.ok()) return s;
  }
  s = MeasureStreamImage(file, result);
  if (!s.ok() || result->kind != ImageKind::Compressed) return s;
  return file.Seek(static_cast<int64_t>(result->data_offset), SeekFrom::Begin);
}

}  // namespace orvane
