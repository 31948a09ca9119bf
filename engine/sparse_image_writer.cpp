#include "engine/sparse_image_writer.h"

#include <algorithm>
#include <cstring>

#include "storage/storage_device.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

bool AllZero(const uint8_t* data, uint32_t len) {
  // Compares the block with itself shifted by one after its first byte is found zero:
  // memcmp runs at memory speed.
  return len == 0 || (data[0] == 0 && std::memcmp(data, data + 1, len - 1) == 0);
}

}  // namespace

SparseImageWriter::SparseImageWriter(ByteStream& image, uint64_t image_size)
    : image_(image), image_size_(image_size) {}

void SparseImageWriter::Start() { holes_ = image_.AllowHoles().ok(); }

Status SparseImageWriter::Write(const uint8_t* data, uint32_t len) {
  if (!holes_) {
    Status s = WriteFully(image_, data, len, "write");
    if (s.ok()) offset_ += len;
    return s;
  }
  // The chunk as runs: the bytes to write are gathered into one write each, so that the
  // file still sees large aligned transfers; a hole is one forward Seek.
  uint32_t done = 0, run_start = 0;
  auto flush_run = [&](uint32_t end) -> Status {
    if (end == run_start) return Status::Ok();
    return WriteFully(image_, data + run_start, end - run_start, "write");
  };
  while (done < len) {
    const uint64_t at = offset_ + done;
    const auto piece = static_cast<uint32_t>(
        std::min<uint64_t>(len - done, HoleBlockSize - at % HoleBlockSize));
    const bool whole_block = piece == HoleBlockSize;
    const bool last_block = at + piece >= image_size_;
    if (whole_block && !last_block && AllZero(data + done, piece)) {
      // A block that ends the chunk keeps its last page written, so that the file reaches
      // the chunk's end at once and a read-back of the chunk finds all its bytes (a hole
      // beyond the file's end would read as the end, not as zeros).
      const uint32_t hole = done + piece == len ? piece - kDirectAlignment : piece;
      Status s = flush_run(done);
      if (s.ok()) s = image_.Seek(hole, SeekFrom::Current);
      if (!s.ok()) return s;
      run_start = done + hole;
    }
    done += piece;
  }
  Status s = flush_run(len);
  if (s.ok()) offset_ += len;
  return s;
}

}  // namespace orvane
