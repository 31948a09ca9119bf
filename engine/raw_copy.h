// The chunk sequence shared by the raw backup and the raw recovery: a first part copied in
// chunks of at most TransferChunkSize from the current positions, a gap skipped once on one
// side, then the tail as one chunk.
#pragma once

#include <atomic>
#include <cstdint>

#include "stream/byte_stream.h"

namespace orvane {

struct RawCopyPlan {
  ByteStream* source = nullptr;
  ByteStream* destination = nullptr;
  uint64_t first_part = 0;
  uint64_t gap = 0;
  bool gap_on_source = false;   // backup: the disk is read past the gap
  bool gap_in_counter = false;  // backup: the counter runs over the whole disk
  uint64_t tail = 0;            // at most TransferChunkSize
  bool verify = false;
  uint8_t* buffer = nullptr;    // TransferBufferSize bytes, aligned
  uint8_t* spare = nullptr;     // the same, for the chunk read ahead
  uint8_t* scratch = nullptr;   // for the read-back
  // Recovery: the destination's first CardStartSize bytes are kept here and written last,
  // after the tail (engine/card_start.h). Null: everything in order. Needs a first part of
  // at least CardStartSize bytes.
  uint8_t* held_start = nullptr;
};

// Copies per `plan`, polling cancel and pause before every chunk and sleeping 1 ms after
// each. The source is read one chunk ahead, alternating between `buffer` and `spare`, so
// reading overlaps writing; a cancel or pause stops the writing at a chunk boundary.
// `counter` starts at its loaded value and is lowered after each chunk has been written
// and, when enabled, verified; it reaches zero when the copy is complete, and then the copy
// ends without another check point. Returns the first failure, or a cancelled status.
Status CopyFirstPartGapTail(const RawCopyPlan& plan, std::atomic<uint64_t>& counter);

}  // namespace orvane
