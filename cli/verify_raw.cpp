/*
 * Compares a raw image with the disk chunk by chunk, up to the first difference, failure or
 * interrupt. `remaining` is the loop's own counter as well as the progress, so the caller must set
 * it to the image size first. At 0 nothing is compared and the outcome reports no difference.
 */
#include <algorithm>

#include "cli/system_services.h"
#include "cli/verify_image.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane::cli {

VerifyOutcome VerifyRawImage(StorageSystem& storage, const std::string& path,
                             DiskComparer& comparer, std::atomic<uint64_t>& remaining) {
  VerifyOutcome outcome;
  std::unique_ptr<ByteStream> image;
  outcome.failure = storage.OpenImageFile(path, FileMode::OpenExistingRead, &image);
  if (!outcome.failure.ok()) return outcome;
  uint8_t* buffer = RecoveryInBuffer.data();
  if (!buffer) {
    outcome.failure = Status::Error("no memory for the transfer buffers");
    return outcome;
  }
  while (remaining.load() > 0) {
    if (InterruptRequested()) {
      outcome.interrupted = true;
      break;
    }
    const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(remaining.load(), TransferChunkSize));
    outcome.failure = ReadFully(*image, buffer, len, "read the image");
    if (outcome.failure.ok()) {
      outcome.failure = comparer.Compare(buffer, len, &outcome.differs, &outcome.disk_offset);
    }
    if (!outcome.failure.ok() || outcome.differs) break;
    // Lowered only once the chunk has matched, so a stop leaves that chunk counted; 2.5 chunks go
    // to 1.5, 0.5 and 0.
    remaining -= len;
  }
  image->Close();
  return outcome;
}

}  // namespace orvane::cli
