/*
 * Requests travel from the caller through one queue to a reading thread and return through
 * another, both guarded by one mutex and condition variable. Each request carries its own status,
 * so a failed read surfaces in the Next call that takes that chunk. Next needs a successful Start
 * and a matching Queue before it, or it waits forever.
 */
#include "engine/read_ahead.h"

#include <system_error>

#include "engine/worker_support.h"

namespace orvane {

ReadAhead::ReadAhead(ByteStream& source, uint8_t* first_buffer, uint8_t* second_buffer)
    : source_(source), buffers_{first_buffer, second_buffer} {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops reads still queued, but one in progress runs to its end before the join returns.
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Status ReadAhead::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    return Status::FromOsError("start the reading thread", e.code().value());
  }
  return Status::Ok();
}

void ReadAhead::Queue(uint64_t skip, uint32_t len) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(Read{skip, len, buffers_[next_buffer_], Status::Ok()});
    // Slots go 0, 1, 0, so the third read overwrites the first one's buffer.
    next_buffer_ ^= 1;
  }
  changed_.notify_all();
}

Status ReadAhead::Next(const uint8_t** data) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !done_.empty(); });
  Read read = std::move(done_.front());
  done_.pop_front();
  *data = read.buffer;
  return read.status;
}

void ReadAhead::Run() {
  bool failed = false;  // after a failure the source position is unknown: later reads fail too
  for (;;) {
    Read read;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      read = queued_.front();
      queued_.pop_front();
    }
    if (failed) {
      // A skipped read still reaches done_, so its Next call returns this error instead of
      // blocking.
      read.status = Status::Error("read: an earlier read failed");
    } else {
      if (read.skip != 0) read.status = source_.Seek(static_cast<int64_t>(read.skip), SeekFrom::Current);
      if (read.status.ok()) read.status = ReadFully(source_, read.buffer, read.len, "read");
      failed = !read.status.ok();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(read));
    }
    changed_.notify_all();
  }
}

}  // namespace orvane
