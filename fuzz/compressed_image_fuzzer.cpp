// Fuzzes the classification and the compressed recovery with hostile image files: whatever
// the input, the recovery must end (no hang) with its counter at zero and never touch
// memory it does not own (the sanitizers report that). A recovery that ends in success must
// have put on the disk exactly the entry's bytes, inflated here independently with zlib
// (or taken as they are for a stored entry),
// whose CRC-32 is the one the header records; a success for anything else aborts.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/operation_start.h"
#include "engine/transfer_state.h"
#include "fuzz/memory_storage.h"
#include "imageformat/codec.h"
#include "engine/image_file_probe.h"
#include "imageformat/image_probe.h"
#include "imageformat/zip_layout.h"

using namespace orvane;

namespace {
constexpr uint64_t kDiskSize = 1 << 20;
constexpr uint64_t kGap = 64 * 1024;

// The entry inflated with zlib alone: false unless the deflate data holds one complete
// stream whose output fits the disk.
bool InflateEntry(const uint8_t* data, uint64_t compressed, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(compressed);
  out->assign(kDiskSize + 1, 0);  // one byte more than any success can have written
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  const int rc = inflate(&z, Z_FINISH);
  out->resize(out->size() - z.avail_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// What the disk must hold after a successful recovery of `entry`: the first part from 0,
// the tail after the gap, zeros (the cleared disk) everywhere else.
std::vector<uint8_t> ExpectedDisk(const std::vector<uint8_t>& entry, uint64_t tail, uint64_t gap) {
  std::vector<uint8_t> disk(kDiskSize, 0);
  // An image shorter than its tail, or one that cannot fit the disk, is never a success.
  if (entry.size() < tail || entry.size() + gap > disk.size()) std::abort();
  const uint64_t first = entry.size() - tail;
  std::copy(entry.begin(), entry.begin() + static_cast<long>(first), disk.begin());
  std::copy(entry.begin() + static_cast<long>(first), entry.end(),
            disk.begin() + static_cast<long>(first + gap));
  return disk;
}

// The oracle of a success: the entry decodes on its own, has the size and CRC-32 its header
// records, and is exactly what the disk holds.
void CheckSuccess(const uint8_t* data, const ImageClass& image, const std::vector<uint8_t>& disk,
                  uint64_t tail, uint64_t gap) {
  const ZipRecord& r = image.record;
  std::vector<uint8_t> entry;
  const uint8_t* stored = data + image.data_offset;
  if (r.method == zip::kMethodStored) {
    entry.assign(stored, stored + r.compressed_size);
  } else if (!InflateEntry(stored, r.compressed_size, &entry)) {
    std::abort();
  }
  if (entry.size() != r.uncompressed_size) std::abort();
  const uLong crc = crc32(crc32(0, nullptr, 0), entry.data(), static_cast<uInt>(entry.size()));
  if (crc != r.crc32) std::abort();
  if (disk != ExpectedDisk(entry, tail, gap)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryStorage storage(kDiskSize);
  ResetTransferState();
  SetStorage(&storage);
  storage.SetImage(data, size);

  ImageClass image;
  if (!ClassifyImageFile(storage, fuzz::MemoryStorage::kImagePath, &image).ok()) std::abort();
  // A ZIP entry, deflated or stored; a gzip image's size is planned otherwise.
  if (image.kind != ImageKind::Compressed || image.format != ImageFormat::Zip) return 0;
  // What the command hands the worker lies within the input.
  if (image.data_offset + image.record.compressed_size > size) std::abort();

  // The input's length picks the codec and the geometry, so every corpus entry reaches
  // each combination as it grows or shrinks.
  SetCodec(size % 2 ? CodecKind::Isal : CodecKind::Zlib);
  const uint64_t tail = (size / 2) % 2 ? 512 : 0;
  const uint64_t gap = (size / 4) % 2 ? kGap : 0;
  OperationJob job;
  job.kind = OperationKind::Recovery;
  job.compressed = true;
  job.verify = (size / 8) % 2 != 0;
  job.image_path = fuzz::MemoryStorage::kImagePath;
  job.drive_size = kDiskSize;
  // The image is planned at its own size, so that whatever geometry the input picks, the
  // worker's plan check lets the deflate data through to be decoded.
  job.plan.planned_size = image.record.uncompressed_size;
  job.plan.tail_size = tail;
  job.plan.gap_size = gap;
  job.image_size = image.record.uncompressed_size;
  job.compressed_size = image.record.compressed_size;
  job.compressed_offset = image.data_offset;
  storage.ClearDisk();
  if (!storage.OpenDisk(1, &DiskHandle).ok()) std::abort();

  if (!StartOperation(job).ok()) std::abort();
  RecoveryThread.Wait();

  if (RecoveryRemaining.load() != 0) std::abort();  // the window would wait forever
  if (TransferFailed.load() == 0) CheckSuccess(data, image, storage.disk(), tail, gap);
  DiskHandle.reset();
  return 0;
}
