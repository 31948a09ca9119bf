// Where an image's bytes lie on the disk (Transfer geometry): the image's first part from
// disk offset 0, then a gap that no operation reads or writes, then the image's last `tail`
// bytes. The image holds the first part and the tail back to back; the disk holds the gap
// between them. Every worker and the verification take their offsets from here.
//
//   image:  [ first part                    ][tail]
//   disk:   [ first part                    ][ gap          ][tail]
//           0                                                      image + gap
#pragma once

#include <cstdint>
#include <vector>

#include "stream/status.h"

namespace orvane {

// One chunk of the sequence in which the image is copied: at most TransferChunkSize bytes,
// `skip` disk bytes passed over just before it (the gap, before the tail's chunk).
struct TransferChunk {
  uint64_t image_offset = 0;
  uint64_t disk_offset = 0;
  uint32_t len = 0;
  uint64_t skip = 0;
  bool operator==(const TransferChunk&) const = default;
};

// A piece of the image that lies in one run on the disk.
struct DiskRange {
  uint64_t image_offset = 0;
  uint64_t disk_offset = 0;
  uint32_t len = 0;
  bool operator==(const DiskRange&) const = default;
};

// A range of the image cut where its tail begins: at most two disk ranges, in image order.
struct DiskRanges {
  DiskRange range[2];
  int count = 0;
  const DiskRange* begin() const { return range; }
  const DiskRange* end() const { return range + count; }
};

class TransferLayout {
 public:
  TransferLayout() = default;  // an empty image: nothing to copy

  // The layout of an image of `image_size` bytes. Fails, saying why, when the tail is longer
  // than the image or than one chunk (the tail is always copied as one chunk), or when the
  // image and the gap together pass the largest disk offset.
  static Status Make(uint64_t image_size, uint64_t gap, uint64_t tail, TransferLayout* layout);
  // The layout of a backup of a whole disk of `drive` bytes, whose image is everything but
  // the gap. Fails as Make does, and when the gap and tail do not fit the drive.
  static Status ForDisk(uint64_t drive, uint64_t gap, uint64_t tail, TransferLayout* layout);

  uint64_t image_size() const { return image_size_; }
  uint64_t gap() const { return gap_; }
  uint64_t tail() const { return tail_; }
  uint64_t first_part() const { return image_size_ - tail_; }
  // Disk bytes from offset 0 to the tail's end: the whole disk for a backup's layout.
  uint64_t disk_size() const { return image_size_ + gap_; }

  // The copy sequence: the first part in chunks of TransferChunkSize (the last one shorter
  // when the first part is not a multiple of it), then the tail as one chunk after the gap.
  // Without a tail the gap follows the last chunk and nothing is read or written past it.
  std::vector<TransferChunk> Chunks() const;

  // Where image byte `image_offset` lies on the disk.
  uint64_t DiskOffset(uint64_t image_offset) const;
  // The disk ranges of the image's bytes [image_offset, image_offset + len): one range, or
  // two when the tail begins inside it. The range must lie within the image.
  DiskRanges Split(uint64_t image_offset, uint32_t len) const;

 private:
  TransferLayout(uint64_t image_size, uint64_t gap, uint64_t tail)
      : image_size_(image_size), gap_(gap), tail_(tail) {}

  uint64_t image_size_ = 0;
  uint64_t gap_ = 0;
  uint64_t tail_ = 0;
};

}  // namespace orvane
