#include "engine/raw_image_reader.h"

#include <algorithm>

#include "engine/read_ahead.h"
#include "engine/transfer_state.h"

namespace orvane {

namespace {

class RawImageReader : public ImageReader {
 public:
  RawImageReader(ByteStream& file, uint64_t size, const ReaderBuffers& buffers)
      : size_(size), ahead_(file, buffers.first, buffers.second) {}

  Status Start() {
    Status s = ahead_.Start();
    if (s.ok()) QueueNextBlock();
    return s;
  }

  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    if (given_ == size_) return Status::Ok();  // nothing is recorded about a raw image's whole
    const uint32_t block = BlockAt(given_);
    // The block after this one is read while the caller uses this one; the buffer it goes
    // to held the block given before, which the caller is done with.
    QueueNextBlock();
    Status s = ahead_.Next(data);
    if (!s.ok()) return failure_ = s;
    given_ += block;
    *len = block;
    return Status::Ok();
  }

  uint64_t file_bytes_read() const override { return given_; }

 private:
  uint32_t BlockAt(uint64_t offset) const {
    return static_cast<uint32_t>(std::min<uint64_t>(size_ - offset, TransferChunkSize));
  }

  void QueueNextBlock() {
    if (queued_ == size_) return;
    const uint32_t block = BlockAt(queued_);
    ahead_.Queue(0, block);
    queued_ += block;
  }

  const uint64_t size_;
  uint64_t queued_ = 0;  // image bytes asked of the read-ahead
  uint64_t given_ = 0;   // image bytes given to the caller
  ReadAhead ahead_;
  Status failure_;
};

}  // namespace

Status NewRawImageReader(ByteStream& file, uint64_t size, const ReaderBuffers& buffers,
                         std::unique_ptr<ImageReader>* reader) {
  auto raw = std::make_unique<RawImageReader>(file, size, buffers);
  Status s = raw->Start();
  if (s.ok()) *reader = std::move(raw);
  return s;
}

}  // namespace orvane
