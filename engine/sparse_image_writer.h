// Writes a raw image so that a mostly empty card does not fill the disk: a whole aligned
// block of zeros (HoleBlockSize, aligned on the image file's offsets) is passed over with a
// Seek instead of written, where the image file keeps holes (ByteStream::AllowHoles). The
// image's last block is always written, so the file comes out at its full length, and a
// chunk's last page is always written, so that its read-back finds every byte. The
// bytes the file reads back, its length and its hash are those of a file written whole.
#pragma once

#include <cstdint>

#include "stream/byte_stream.h"

namespace orvane {

// One MiB: large enough that the check for zeros and the seeks cost nothing beside the
// copy, small enough that the zeroed stretches of a used card still become holes.
inline constexpr uint32_t HoleBlockSize = 1024 * 1024;

class SparseImageWriter {
 public:
  // `image` is a new, empty file at offset 0 that will hold `image_size` bytes.
  SparseImageWriter(ByteStream& image, uint64_t image_size);

  // Asks the file to keep holes; a file that cannot is written whole.
  void Start();
  // Writes the image's next `len` bytes at the current offset, which then stands after them.
  Status Write(const uint8_t* data, uint32_t len);

  bool leaves_holes() const { return holes_; }

 private:
  ByteStream& image_;
  const uint64_t image_size_;
  uint64_t offset_ = 0;
  bool holes_ = false;
};

}  // namespace orvane
