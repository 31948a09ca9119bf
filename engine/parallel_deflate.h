// Deflates the disk on two threads into one raw deflate stream: the disk is read in the raw
// backup's order (first part in chunks of at most 16 MiB, the gap skipped once, the tail),
// each chunk is compressed on its own with the 32 KiB before it as the dictionary and ended
// with a sync flush (the last one with the final block), and the pieces are handed on in
// disk order. Any inflater reads the joined pieces as one stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "stream/byte_stream.h"

namespace orvane {

// Takes the deflate output in stream order, on whichever thread made it, one call at a time.
class DeflateSink {
 public:
  virtual ~DeflateSink() = default;
  virtual Status Append(const uint8_t* data, uint32_t len) = 0;
};

struct ParallelDeflateJob {
  ByteStream* disk = nullptr;  // at the start of the disk
  uint64_t drive = 0;            // disk bytes, gap included
  uint64_t gap = 0;              // skipped once after the first part
  uint64_t tail = 0;             // read after the gap; at most one chunk
  uint8_t* input[2] = {};        // TransferBufferSize bytes each: the chunk each thread holds
  uint8_t* staging[2] = {};      // TransferBufferSize bytes each: each thread's output so far
  DeflateSink* sink = nullptr;
  std::atomic<uint64_t>* counter = nullptr;  // lowered to the disk bytes not yet read
};

// Runs the job; the pause and cancel gate is polled before every chunk. Returns the first
// failure or the cancel; *crc receives the CRC-32 of the bytes read, in disk order.
Status ParallelDeflate(const ParallelDeflateJob& job, uint32_t* crc);

}  // namespace orvane
