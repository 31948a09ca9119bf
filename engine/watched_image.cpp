#include "engine/watched_image.h"

#include <mutex>

#include "engine/transfer_state.h"

namespace orvane {

namespace {

// The image's failure, set by the worker's threads (the writer, the read-back), read by
// the end once they have ended.
std::mutex g_lock;
Status g_failure;
bool g_failed = false;

Status Noted(Status s) {
  if (s.ok()) return s;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_failed) return s;
  g_failed = true;
  // A failure that follows the card's (the archive closed after a read error) is not why
  // the backup failed.
  if (TransferFailed.load() == 0) g_failure = s;
  return s;
}

class WatchedImage final : public ByteStream {
 public:
  explicit WatchedImage(ByteStream& image) : image_(image) {}
  explicit WatchedImage(std::unique_ptr<ByteStream> owned)
      : image_(*owned), owned_(std::move(owned)) {}

  Status Read(void* buffer, uint32_t len, uint32_t* got) override {
    return Noted(image_.Read(buffer, len, got));
  }
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override {
    return Noted(image_.Write(buffer, len, written));
  }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position) override {
    return Noted(image_.Seek(distance, from, new_position));
  }
  Status Flush() override { return Noted(image_.Flush()); }
  Status Close() override { return image_.Close(); }
  // Streams without holes or a second reader are no failure: their writers go without.
  Status AllowHoles() override { return image_.AllowHoles(); }
  Status OpenReadBack(std::unique_ptr<ByteStream>* reader) override {
    std::unique_ptr<ByteStream> opened;
    const Status s = image_.OpenReadBack(&opened);
    if (s.ok()) *reader = std::make_unique<WatchedImage>(std::move(opened));
    return s;
  }

 private:
  ByteStream& image_;
  std::unique_ptr<ByteStream> owned_;  // a read-back this watch opened
};

}  // namespace

std::unique_ptr<ByteStream> WatchBackupImage(ByteStream& image) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failure = Status::Ok();
    g_failed = false;
  }
  return std::make_unique<WatchedImage>(image);
}

Status BackupImageFailure() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_failure;
}

}  // namespace orvane
