/*
 * Translates between offsets in the image and offsets on the disk: bytes before first_part() keep
 * their offset, and those from there on move up by the gap. Make and ForDisk check the sizes
 * before a layout is built, and Chunks, DiskOffset and Split then do their arithmetic without
 * checking again.
 */
#include "engine/transfer_layout.h"

#include <algorithm>
#include <string>

#include "engine/transfer_state.h"

namespace orvane {

Status TransferLayout::Make(uint64_t image_size, uint64_t gap, uint64_t tail,
                            TransferLayout* layout) {
  if (tail > image_size) {
    return Status::Error("the image (" + std::to_string(image_size) + " bytes) is shorter than the " +
                         std::to_string(tail) + "-byte tail");
  }
  if (tail > TransferChunkSize) return Status::Error("the planned tail is larger than one chunk");
  // Written as a subtraction because the sum of image and gap could itself wrap and pass the test.
  if (gap > UINT64_MAX - image_size) {
    return Status::Error("the image and the gap reach past the largest disk offset");
  }
  *layout = TransferLayout(image_size, gap, tail);
  return Status::Ok();
}

Status TransferLayout::ForDisk(uint64_t drive, uint64_t gap, uint64_t tail,
                               TransferLayout* layout) {
  // The order matters: drive - gap is evaluated only once the gap is known not to exceed the
  // drive.
  if (gap > drive || tail > drive - gap || tail > TransferChunkSize) {
    return Status::Error("the planned gap and tail do not fit the drive");
  }
  return Make(drive - gap, gap, tail, layout);
}

std::vector<TransferChunk> TransferLayout::Chunks() const {
  std::vector<TransferChunk> chunks;
  const uint64_t first = first_part();
  // The two extra places are for a shorter last chunk and for the tail. A first part of 40 MiB
  // gives chunks of 16, 16 and 8 MiB.
  chunks.reserve(static_cast<size_t>(first / TransferChunkSize + 2));
  for (uint64_t at = 0; at < first; at += TransferChunkSize) {
    const auto len = static_cast<uint32_t>(std::min<uint64_t>(first - at, TransferChunkSize));
    chunks.push_back({at, at, len, 0});
  }
  if (tail_ != 0) chunks.push_back({first, first + gap_, static_cast<uint32_t>(tail_), gap_});
  return chunks;
}

uint64_t TransferLayout::DiskOffset(uint64_t image_offset) const {
  return image_offset < first_part() ? image_offset : image_offset + gap_;
}

DiskRanges TransferLayout::Split(uint64_t image_offset, uint32_t len) const {
  DiskRanges out;
  const uint64_t first = first_part();
  // The bytes before the tail begins.
  const uint32_t head =
      image_offset < first ? static_cast<uint32_t>(std::min<uint64_t>(len, first - image_offset)) : 0;
  if (head != 0) out.range[out.count++] = {image_offset, image_offset, head};
  if (head != len) {
    const uint64_t at = image_offset + head;
    // With a first part of 1000 bytes and a gap of 300, Split(900, 200) has a head of 100: it
    // gives image 900 at disk 900, then image 1000 at disk 1300, 100 bytes each. A zero length
    // gives no range.
    out.range[out.count++] = {at, at + gap_, len - head};
  }
  return out;
}

}  // namespace orvane
