// Compares an image's bytes, in order, with a disk laid out by the transfer layout: the
// image's first part from disk offset 0, then, after a gap, its tail.
#pragma once

#include <cstdint>

#include "engine/transfer_layout.h"
#include "storage/storage_device.h"

namespace orvane::cli {

class DiskComparer {
 public:
  // `disk` is positioned at offset 0; `scratch` holds at least the longest `len` passed.
  DiskComparer(ByteStream& disk, const TransferLayout& layout, uint8_t* scratch);

  // Compares the image's next `len` bytes. On the first difference *differs is set and
  // *disk_offset names the differing byte on the disk. A read failure is a Status.
  Status Compare(const uint8_t* data, uint32_t len, bool* differs, uint64_t* disk_offset);

  uint64_t compared() const { return position_; }

 private:
  ByteStream& disk_;
  const TransferLayout layout_;
  uint8_t* scratch_;
  uint64_t position_ = 0;       // image bytes compared so far
  uint64_t disk_position_ = 0;  // where the disk stands
};

}  // namespace orvane::cli
