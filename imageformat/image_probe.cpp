#include "imageformat/image_probe.h"

#include <memory>

#include "imageformat/little_endian.h"
#include "imageformat/zip_layout.h"

namespace orvane {

namespace {

// Reads exactly `len` bytes; a short file is a failure like a failed read.
bool ReadExactly(DeviceHandle& file, uint8_t* buffer, uint32_t len) {
  uint32_t done = 0;
  while (done < len) {
    uint32_t got = 0;
    if (!file.Read(buffer + done, len - done, &got).ok() || got == 0) return false;
    done += got;
  }
  return true;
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

bool ProbeImageHandle(DeviceHandle& file, ZipRecord* record, uint64_t* data_offset) {
  uint8_t fixed[zip::local::kFixedSize];
  if (!ReadExactly(file, fixed, sizeof fixed)) return false;

  using namespace zip::local;
  ZipRecord& r = *record;
  r.signature = GetLe32(fixed + kSignature);
  r.version_needed = GetLe16(fixed + kVersionNeeded);
  r.flags = GetLe16(fixed + kFlags);
  r.method = GetLe16(fixed + kMethod);
  r.time = GetLe16(fixed + kTime);
  r.date = GetLe16(fixed + kDate);
  r.crc32 = GetLe32(fixed + kCrc32);
  r.compressed_size32 = GetLe32(fixed + kCompressedSize);
  r.uncompressed_size32 = GetLe32(fixed + kUncompressedSize);
  r.name_length = GetLe16(fixed + kNameLength);
  r.extra_length = GetLe16(fixed + kExtraLength);

  if (r.signature != zip::kLocalHeaderSignature || r.method != zip::kMethodDeflate) return false;
  // Names and extra fields longer than the buffers are not ours, and a data descriptor
  // means the local header's CRC-32 and sizes are not the entry's.
  if (r.name_length > zip::kMaxNameLength || r.extra_length > zip::kMaxExtraLength) return false;
  if (r.flags & zip::kFlagDataDescriptor) return false;

  if (r.name_length > 0 &&
      !ReadExactly(file, reinterpret_cast<uint8_t*>(r.name), r.name_length)) {
    return false;
  }
  if (r.extra_length > 0 && !ReadExactly(file, r.extra, r.extra_length)) return false;

  if (r.uncompressed_size32 == zip::kSize32Escape || r.compressed_size32 == zip::kSize32Escape) {
    if (!FindZip64Sizes(r.extra, r.extra_length, &r.uncompressed_size, &r.compressed_size)) {
      return false;
    }
  } else {
    r.uncompressed_size = r.uncompressed_size32;
    r.compressed_size = r.compressed_size32;
  }
  if (r.uncompressed_size == 0 || r.compressed_size == 0) return false;

  uint64_t offset = 0;
  if (!file.Seek(0, SeekFrom::Current, &offset).ok()) return false;
  *data_offset = offset;
  return true;
}

bool ProbeImageFile(StorageSystem& storage, const std::string& path, ZipRecord* record,
                    uint64_t* data_offset) {
  std::unique_ptr<DeviceHandle> file;
  if (!storage.OpenImageFile(path, FileMode::OpenExistingRead, &file).ok()) return false;
  const bool compressed = ProbeImageHandle(*file, record, data_offset);
  file->Close();
  return compressed;
}

}  // namespace orvane
