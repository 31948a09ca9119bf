#include "imageformat/image_probe.h"

#include <cstring>
#include <memory>

#include "imageformat/little_endian.h"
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
    // ID1 ID2 and CM 8 (deflate), the only method gzip defines (RFC 1952).
    {NotUsableReason::Gzip, 3, {0x1F, 0x8B, 0x08}},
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

ImageClass NotUsable(ImageClass c, NotUsableReason reason) {
  c.kind = ImageKind::NotUsable;
  c.reason = reason;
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

// The file begins with a local header signature: a compressed image, or why not. The
// checks go from what the header says about the entry to what the file holds, so that the
// reason names the entry's kind (an encrypted entry also carries a data descriptor).
ImageClass ClassifyLocalHeader(ImageClass c, const uint8_t* head, size_t length) {
  if (length < zip::local::kFixedSize) return NotUsable(c, NotUsableReason::HeaderCut);
  ZipRecord& r = c.record;
  ReadFixedFields(head, &r);
  if (r.flags & (zip::kFlagEncrypted | zip::kFlagStrongEncryption)) {
    return NotUsable(c, NotUsableReason::Encrypted);
  }
  if (r.method != zip::kMethodDeflate) return NotUsable(c, NotUsableReason::NotDeflated);
  if (r.flags & zip::kFlagDataDescriptor) return NotUsable(c, NotUsableReason::DataDescriptor);
  if (r.name_length > zip::kMaxNameLength || r.extra_length > zip::kMaxExtraLength) {
    return NotUsable(c, NotUsableReason::FieldsTooLong);
  }
  const size_t header_size = zip::local::kFixedSize + r.name_length + r.extra_length;
  if (length < header_size) return NotUsable(c, NotUsableReason::HeaderCut);
  std::memcpy(r.name, head + zip::local::kFixedSize, r.name_length);
  std::memcpy(r.extra, head + zip::local::kFixedSize + r.name_length, r.extra_length);

  if (r.uncompressed_size32 == zip::kSize32Escape || r.compressed_size32 == zip::kSize32Escape) {
    if (!FindZip64Sizes(r.extra, r.extra_length, &r.uncompressed_size, &r.compressed_size)) {
      return NotUsable(c, NotUsableReason::SizesUnreadable);
    }
  } else {
    r.uncompressed_size = r.uncompressed_size32;
    r.compressed_size = r.compressed_size32;
  }
  if (r.compressed_size == 0) return NotUsable(c, NotUsableReason::Unfinished);
  if (r.uncompressed_size == 0) return NotUsable(c, NotUsableReason::EmptyEntry);

  c.data_offset = header_size;
  if (r.compressed_size > c.file_length - c.data_offset) {
    return NotUsable(c, NotUsableReason::Truncated);
  }
  c.kind = ImageKind::Compressed;
  c.format = ImageFormat::Zip;
  c.image_size = r.uncompressed_size;
  return c;
}

}  // namespace

bool FindZip64Sizes(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                    uint64_t* compressed) {
  using namespace zip::zip64_extra;
  uint32_t at = 0;
  while (extra_length - at >= kBlockHeaderSize) {
    const uint16_t id = GetLe16(extra + at + kHeaderIdOffset);
    const uint32_t data_size = GetLe16(extra + at + kDataSizeOffset);
    if (data_size > extra_length - at - kBlockHeaderSize) return false;  // block overruns
    if (id == kHeaderId) {
      if (data_size < kDataSize) return false;
      *uncompressed = GetLe64(extra + at + kUncompressedSize);
      *compressed = GetLe64(extra + at + kCompressedSize);
      return true;
    }
    at += kBlockHeaderSize + data_size;
  }
  return false;
}

ImageClass ClassifyImageHead(const uint8_t* head, size_t head_length, uint64_t file_length) {
  ImageClass c;
  c.file_length = file_length;
  if (head_length > file_length) head_length = static_cast<size_t>(file_length);
  if (head_length >= 4) {
    const uint32_t signature = GetLe32(head);
    if (signature == zip::kLocalHeaderSignature) return ClassifyLocalHeader(c, head, head_length);
    const NotUsableReason zip_record = ZipRecordReason(signature);
    if (zip_record != NotUsableReason::None) return NotUsable(c, zip_record);
  }
  const NotUsableReason other = OtherFormatReason(head, head_length);
  ImageFormat stream_format;
  if (StreamFormatOf(other, &stream_format)) return StreamImage(c, stream_format);
  if (other != NotUsableReason::None) return NotUsable(c, other);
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
  if (result->kind != ImageKind::Compressed) return Status::Ok();
  s = MeasureStreamImage(file, result);
  if (!s.ok() || result->kind != ImageKind::Compressed) return s;
  return file.Seek(static_cast<int64_t>(result->data_offset), SeekFrom::Begin);
}

}  // namespace orvane
