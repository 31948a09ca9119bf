// The read-back of a verified transfer, overlapped with the writing: while chunk k+1 is
// written (and k+2 read), chunk k is read back from the medium on a thread of its own,
// through a second reader of the medium (ByteStream::OpenReadBack), and compared with a copy
// of what was written. One read-back is in flight at a time: the next one starts only once
// the last has been found equal, so a difference is reported one chunk later at most, and
// always before the transfer ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "stream/byte_stream.h"

namespace orvane {

class OverlappedReadBack {
 public:
  // Opens the second reader of `medium` and starts the thread; nullptr where the medium
  // offers no second reader, the copy buffer cannot be had or the thread cannot start (the
  // caller then reads back in turn). `scratch` (TransferChunkSize bytes) takes what is read
  // back; `what` names the failures, as ReadBackAndCompare does.
  static std::unique_ptr<OverlappedReadBack> Open(ByteStream& medium, uint8_t* scratch,
                                                  const char* what);
  // Waits for the read-back in flight (it ends with its read), then ends the thread.
  ~OverlappedReadBack();
  OverlappedReadBack(const OverlappedReadBack&) = delete;
  OverlappedReadBack& operator=(const OverlappedReadBack&) = delete;

  // Whether `len` bytes fit the copy buffer.
  static bool Fits(uint32_t len);
  // Waits for the last read-back and returns its failure, if any; otherwise copies the `len`
  // bytes just written at `offset` (Fits) and starts reading them back. `data` may be
  // reused once this returns.
  Status Submit(uint64_t offset, const uint8_t* data, uint32_t len);
  // Waits for the read-back in flight; its result (ok when none is in flight).
  Status Finish();

 private:
  OverlappedReadBack(std::unique_ptr<ByteStream> reader, uint8_t* expected, uint8_t* scratch,
                     const char* what);
  void Run();
  Status WaitIdle(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<ByteStream> reader_;
  uint8_t* const expected_;
  uint8_t* const scratch_;
  const char* const what_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;       // a read-back is queued or in flight
  bool stopping_ = false;
  uint64_t offset_ = 0;     // of the read-back queued or in flight
  uint32_t len_ = 0;
  Status result_;           // of the last read-back, until it is taken
  std::thread thread_;
};

// Reads back the `len` bytes of `data` just written to `medium` at `offset`, which stands
// after them: overlapped where `overlapped` is given and the bytes fit it, else at once
// through `medium` (after the read-back in flight, so that `scratch` is free).
Status ReadBackWritten(OverlappedReadBack* overlapped, ByteStream& medium, uint64_t offset,
                       const uint8_t* data, uint32_t len, uint8_t* scratch, const char* what);

}  // namespace orvane
