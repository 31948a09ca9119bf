// Reads a source one chunk ahead on a thread of its own, so that reading chunk k+1 overlaps
// writing (and verifying) chunk k. Two buffers take turns; reads happen in the order they
// were queued. Only this thread touches the source handle while the reader lives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "stream/byte_stream.h"

namespace orvane {

class ReadAhead {
 public:
  ReadAhead(ByteStream& source, uint8_t* first_buffer, uint8_t* second_buffer);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the reading thread; a thread that cannot start is a failure.
  Status Start();
  // Queues the next read: move the source forward by `skip` bytes, then read exactly `len`
  // bytes into the next buffer. At most two reads may be outstanding (the one being used
  // and one ahead): queue chunk k+1 only after chunk k-1's data is no longer needed.
  void Queue(uint64_t skip, uint32_t len);
  // Waits for the oldest queued read and gives its bytes.
  Status Next(const uint8_t** data);

 private:
  struct Read {
    uint64_t skip;
    uint32_t len;
    uint8_t* buffer;
    Status status;
  };
  void Run();

  ByteStream& source_;
  uint8_t* buffers_[2];
  int next_buffer_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Read> queued_;  // not yet read
  std::deque<Read> done_;    // read, not yet taken
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane
