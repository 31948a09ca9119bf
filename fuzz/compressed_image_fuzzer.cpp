// Fuzzes the probe and the compressed recovery with hostile image files: whatever the
// input, the recovery must end (no hang), with its counter at zero, and never touch memory
// it does not own. Sanitizers report the rest.
#include <cstdint>
#include <cstdlib>

#include "engine/transfer_state.h"
#include "engine/workers.h"
#include "fuzz/memory_storage.h"
#include "imageformat/codec.h"
#include "imageformat/image_probe.h"

using namespace orvane;

namespace {
constexpr uint64_t kDiskSize = 1 << 20;
constexpr uint64_t kGap = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryStorage storage(kDiskSize);
  ResetTransferState();
  SetStorage(&storage);
  storage.SetImage(data, size);

  ZipRecord record{};
  uint64_t offset = 0;
  if (!ProbeImageFile(storage, fuzz::MemoryStorage::kImagePath, &record, &offset)) return 0;

  // The input's length picks the codec and the geometry, so every corpus entry reaches
  // each combination as it grows or shrinks.
  SetCodec(size % 2 ? CodecKind::Isal : CodecKind::Zlib);
  TailSize = (size / 2) % 2 ? 512 : 0;
  GapSize = (size / 4) % 2 ? kGap : 0;
  VerifyEnabled = (size / 8) % 2 ? 1 : 0;
  ImageSize = record.uncompressed_size;
  CompressedSize = record.compressed_size;
  CompressedOffset = offset;
  ImagePath = fuzz::MemoryStorage::kImagePath;
  storage.ClearDisk();
  if (!storage.OpenDisk(1, &DiskHandle).ok()) std::abort();

  CompressedRecoveryWorker();

  if (RecoveryRemaining.load() != 0) std::abort();  // the window would wait forever
  DiskHandle.reset();
  return 0;
}
