/*
 * Serves reads, writes and seeks from byte vectors, so code written for device handles runs
 * without a device. MemoryStorage hands out the same handle type for its disk and its image,
 * differing only in whether writes are taken. Each handle keeps its own position, but the bytes
 * stay in the storage and are shared, so the storage must outlive its handles.
 */
#include "fuzz/memory_storage.h"

#include <algorithm>
#include <cstring>

namespace orvane::fuzz {

namespace {

// Bytes in memory behind a handle; `writable` decides whether writes are taken.
class MemoryHandle : public DeviceHandle {
 public:
  MemoryHandle(std::vector<uint8_t>& bytes, bool writable) : bytes_(bytes), writable_(writable) {}

  Status Read(void* buffer, uint32_t len, uint32_t* got) override {
    *got = 0;
    // Seek sets no upper bound, so the position may lie past the end; returning here also keeps
    // the subtraction below from wrapping.
    if (position_ >= bytes_.size()) return Status::Ok();
    *got = static_cast<uint32_t>(std::min<uint64_t>(len, bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, *got);
    position_ += *got;
    return Status::Ok();
  }
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override {
    *written = 0;
    if (!writable_) return Status::Error("read-only file");
    // A write that does not fit whole copies nothing: at position 1,000 of 1,024 bytes, 24 bytes
    // are taken and 25 refused.
    if (position_ > bytes_.size() || len > bytes_.size() - position_) {
      return Status::Error("write past the end of the disk");
    }
    std::memcpy(bytes_.data() + position_, buffer, len);
    position_ += len;
    *written = len;
    return Status::Ok();
  }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position) override {
    const int64_t base = from == SeekFrom::Begin ? 0 : static_cast<int64_t>(position_);
    // Tested before adding, so the sum is never negative: from position 10, -10 is taken and -11
    // refused.
    if (distance < -base) return Status::Error("seek before the start");
    position_ = static_cast<uint64_t>(base + distance);
    if (new_position) *new_position = position_;
    return Status::Ok();
  }
  // Nothing is buffered or locked, so these four just report success; a handle still reads after
  // Close.
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
  Status Lock() override { return Status::Ok(); }
  Status Unlock() override { return Status::Ok(); }

 private:
  std::vector<uint8_t>& bytes_;
  bool writable_;
  uint64_t position_ = 0;
};

}  // namespace

Status MemoryStorage::OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) {
  if (number != 1) return Status::Error("no such disk");
  *disk = std::make_unique<MemoryHandle>(disk_, true);
  return Status::Ok();
}

Status MemoryStorage::OpenImageFile(const std::string& path, FileMode mode,
                                    std::unique_ptr<ByteStream>* file) {
  if (path != kImagePath || mode != FileMode::OpenExistingRead) {
    return Status::Error("only the fuzzed image can be opened, for reading");
  }
  *file = std::make_unique<MemoryHandle>(image_, false);
  return Status::Ok();
}

}  // namespace orvane::fuzz
