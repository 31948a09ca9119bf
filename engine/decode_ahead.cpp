#include "engine/decode_ahead.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/transfer_buffers.h"

namespace orvane {

namespace {

class DecodeAheadReader : public ImageReader {
 public:
  explicit DecodeAheadReader(std::unique_ptr<ImageReader> decoder) : decoder_(std::move(decoder)) {}

  ~DecodeAheadReader() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Status Start() {
    asked_ = true;  // the first block
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      return Status::FromOsError("start the decoding thread", e.code().value());
    }
    return Status::Ok();
  }

  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = 0;
    if (!failure_.ok()) return failure_;
    if (ended_) return Status::Ok();
    Block block;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return ready_; });
      block = block_;
      ready_ = false;
      // The next block goes to the buffer of the block given before this one, which the
      // caller is done with now that it asks again. After the end or a failure nothing more
      // is decoded.
      asked_ = block.status.ok() && block.len != 0;
    }
    changed_.notify_all();
    file_bytes_read_ = block.file_bytes_read;
    if (!block.status.ok()) return failure_ = block.status;
    if (block.len == 0) {
      ended_ = true;
      return Status::Ok();
    }
    *data = block.data;
    *len = block.len;
    return Status::Ok();
  }

  // What the decoder had read of the file when it made the block given last.
  uint64_t file_bytes_read() const override { return file_bytes_read_; }

 private:
  struct Block {
    Status status;
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    uint64_t file_bytes_read = 0;
  };

  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || asked_; });
        if (stopping_) return;
        asked_ = false;
      }
      Block block;
      block.status = decoder_->Next(&block.data, &block.len);
      block.file_bytes_read = decoder_->file_bytes_read();
      const bool last = !block.status.ok() || block.len == 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block_ = std::move(block);
        ready_ = true;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  std::unique_ptr<ImageReader> decoder_;  // called by the decoding thread only

  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  bool asked_ = false;  // the caller wants one more block
  bool ready_ = false;  // block_ is decoded and not yet taken
  Block block_;
  bool stopping_ = false;

  // The caller's side.
  Status failure_;
  bool ended_ = false;
  uint64_t file_bytes_read_ = 0;
  std::thread thread_;
};

}  // namespace

Status DecodeAhead(std::unique_ptr<ImageReader> decoder, std::unique_ptr<ImageReader>* reader) {
  auto ahead = std::make_unique<DecodeAheadReader>(std::move(decoder));
  Status s = ahead->Start();
  if (s.ok()) *reader = std::move(ahead);
  return s;
}

uint8_t* DecodeAheadBuffer() {
  static TransferBuffer buffer;
  return buffer.data();
}

Status DecodeAheadWhereAllowed(const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader) {
  if (!buffers.third) return Status::Ok();
  return DecodeAhead(std::move(*reader), reader);
}

}  // namespace orvane
