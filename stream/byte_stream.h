// The narrow seam between the bytes of an image and where they live: a positioned stream
// that reads, writes and seeks. Image files are streams; a disk or volume handle is a
// stream with device requests on top (storage/storage_device.h). The image format needs
// nothing more than this, so it never depends on the storage interface.
#pragma once

#include <cstdint>
#include <memory>

#include "stream/status.h"

namespace orvane {

enum class SeekFrom { Begin, Current };

// Contracts:
// - Calls are synchronous; a Status that is not ok() says what failed and why.
// - One thread at a time uses a stream.
// - Closing happens in the destructor or in Close(); a lock taken through the stream (a
//   locked image file, a locked disk) ends with it.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Reads at most `len` bytes at the current position and advances by the bytes read.
  // ok() with *got < len means the end of the medium or file was reached; *got == 0 at or
  // past the end. One call may return fewer bytes than asked for other reasons too (a
  // short read): callers that need `len` bytes use ReadFully (stream/exact_io.h).
  virtual Status Read(void* buffer, uint32_t len, uint32_t* got) = 0;
  // Writes at most `len` bytes at the current position and advances by *written.
  virtual Status Write(const void* buffer, uint32_t len, uint32_t* written) = 0;
  // Moves the position to `distance` from the start, or by `distance` from where it is.
  virtual Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) = 0;
  // Puts everything written so far on stable storage.
  virtual Status Flush() = 0;
  // Closes the stream and reports whether that succeeded. Further calls fail.
  virtual Status Close() = 0;
  // Asks a file, before anything is written to it, to keep holes: from then on the bytes a
  // forward Seek passes over without writing them read as zeros and, where the file system
  // keeps holes, take no space. A stream that cannot promise zeros there (a disk) answers
  // a failure, and its writer writes the zeros itself.
  virtual Status AllowHoles() { return Status::Error("this stream keeps no holes"); }
  // Opens a second, read-only stream onto the same medium, for reading back what this one
  // writes on another thread while this one goes on writing. Its reads reach the medium
  // itself, never a cached copy of what was written. A stream that cannot promise that
  // answers a failure, and its writer reads back through the stream itself.
  virtual Status OpenReadBack(std::unique_ptr<ByteStream>* reader) {
    (void)reader;
    return Status::Error("this stream offers no second reader");
  }
};

}  // namespace orvane
