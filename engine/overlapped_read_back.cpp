/*
 * Reads written chunks back on a second thread and compares them with a private copy. Submit
 * copies a chunk and sets busy_, Run reads and compares it, then stores the result and clears
 * busy_; the next Submit or Finish collects that result. The mutex guards this handover, and
 * changed_ serves both directions. A caller must end with Finish, or the last chunk's result is
 * lost.
 */
#include "engine/overlapped_read_back.h"

#include <cstring>
#include <system_error>

#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {
// The copy of the chunk being read back: the chunk's own buffer is read or written into
// again while its read-back runs.
TransferBuffer g_written_copy(TransferChunkSize);
}  // namespace

std::unique_ptr<OverlappedReadBack> OverlappedReadBack::Open(ByteStream& medium, uint8_t* scratch,
                                                             const char* what) {
  std::unique_ptr<ByteStream> reader;
  if (!medium.OpenReadBack(&reader).ok()) return nullptr;
  // One buffer serves every instance, so only one may be in use at a time.
  uint8_t* expected = g_written_copy.data();
  if (!expected) return nullptr;
  std::unique_ptr<OverlappedReadBack> overlapped(
      new OverlappedReadBack(std::move(reader), expected, scratch, what));
  try {
    // Started only once the object is built, since Run uses its fields at once; the destructor's
    // join keeps the raw pointer valid.
    overlapped->thread_ = std::thread([raw = overlapped.get()] { raw->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return overlapped;
}

OverlappedReadBack::OverlappedReadBack(std::unique_ptr<ByteStream> reader, uint8_t* expected,
                                       uint8_t* scratch, const char* what)
    : reader_(std::move(reader)), expected_(expected), scratch_(scratch), what_(what) {}

OverlappedReadBack::~OverlappedReadBack() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool OverlappedReadBack::Fits(uint32_t len) { return len <= TransferChunkSize; }

Status OverlappedReadBack::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
  Status last = result_;
  // Taking the result resets it, so a failure is reported once.
  result_ = Status::Ok();
  return last;
}

Status OverlappedReadBack::Submit(uint64_t offset, const uint8_t* data, uint32_t len) {
  std::unique_lock<std::mutex> lock(mutex_);
  Status last = WaitIdle(lock);
  // After a failure the new chunk is neither copied nor queued.
  if (!last.ok()) return last;
  // The thread is idle: the copy and the request are this thread's until busy_ is set.
  std::memcpy(expected_, data, len);
  offset_ = offset;
  len_ = len;
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return Status::Ok();
}

Status OverlappedReadBack::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  return WaitIdle(lock);
}

void OverlappedReadBack::Run() {
  for (;;) {
    uint64_t offset;
    uint32_t len;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || busy_; });
      // Tested before busy_ is acted on, so stopping drops a request that has not been picked up.
      if (stopping_) return;
      offset = offset_;
      len = len_;
    }
    // The slow work runs unlocked: busy_ is still set, which keeps Submit from overwriting
    // expected_ meanwhile.
    Status s = reader_->Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
    if (s.ok()) s = ReadFully(*reader_, scratch_, len, what_);
    if (s.ok()) s = CompareReadBack(expected_, scratch_, len, what_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stored under the same lock that clears busy_, so a waiter that sees idle also sees this
      // result.
      result_ = s;
      busy_ = false;
    }
    changed_.notify_all();
  }
}

Status ReadBackWritten(OverlappedReadBack* overlapped, ByteStream& medium, uint64_t offset,
                       const uint8_t* data, uint32_t len, uint8_t* scratch, const char* what) {
  if (overlapped && OverlappedReadBack::Fits(len)) return overlapped->Submit(offset, data, len);
  // A chunk one byte over TransferChunkSize comes here; a failure collected from the earlier chunk
  // is returned without reading this one.
  Status s = overlapped ? overlapped->Finish() : Status::Ok();
  if (s.ok()) s = ReadBackAndCompare(medium, data, len, scratch, what);
  return s;
}

}  // namespace orvane
