#include "engine/raw_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/card_start.h"
#include "engine/read_ahead.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

namespace {

struct Chunk {
  uint64_t skip;  // source bytes passed over before this chunk
  uint32_t len;
};

}  // namespace

Status CopyFirstPartGapTail(const RawCopyPlan& plan, std::atomic<uint64_t>& counter) {
  // The whole sequence is known up front: first-part chunks, then the tail.
  std::vector<Chunk> chunks;
  for (uint64_t at = 0; at < plan.first_part; at += TransferChunkSize) {
    chunks.push_back({0, static_cast<uint32_t>(std::min<uint64_t>(plan.first_part - at,
                                                                   TransferChunkSize))});
  }
  const size_t first_count = chunks.size();
  if (plan.tail != 0) chunks.push_back({plan.gap_on_source ? plan.gap : 0,
                                        static_cast<uint32_t>(plan.tail)});

  ReadAhead reader(*plan.source, plan.buffer, plan.spare);
  Status s = reader.Start();
  if (!s.ok()) return s;
  if (!chunks.empty()) reader.Queue(chunks[0].skip, chunks[0].len);

  uint64_t left = counter.load();
  // The gap, passed once after the first part: the destination moves over it (recovery),
  // the counter drops by it (backup, whose counter runs over the whole disk).
  auto pass_gap = [&]() -> Status {
    if (plan.gap != 0 && !plan.gap_on_source) {
      Status moved = plan.destination->Seek(static_cast<int64_t>(plan.gap), SeekFrom::Current);
      if (!moved.ok()) return moved;
    }
    if (plan.gap_in_counter) {
      left -= std::min(left, plan.gap);
      counter.store(left);
    }
    return Status::Ok();
  };

  for (size_t k = 0; k < chunks.size(); ++k) {
    s = PassGate();
    if (s.ok() && k == first_count) s = pass_gap();
    if (!s.ok()) return s;

    if (k + 1 < chunks.size()) reader.Queue(chunks[k + 1].skip, chunks[k + 1].len);
    const uint8_t* data = nullptr;
    uint32_t len = chunks[k].len;
    s = reader.Next(&data);
    if (s.ok() && k == 0 && plan.held_start) {
      // The card's start is kept for the end; the destination passes over it.
      std::memcpy(plan.held_start, data, CardStartSize);
      data += CardStartSize;
      len -= CardStartSize;
      s = plan.destination->Seek(CardStartSize, SeekFrom::Current);
    }
    if (s.ok()) s = WriteFully(*plan.destination, data, len, "write");
    if (s.ok() && plan.verify) {
      s = ReadBackAndCompare(*plan.destination, data, len, plan.scratch, "verify");
    }
    if (!s.ok()) return s;

    left -= std::min<uint64_t>(left, len);
    counter.store(left);
    SleepOneMillisecond();
  }
  // Without a tail the gap comes last. It moves no data, so no check point comes before it:
  // a worker whose data has all moved ends whatever the pause flag says.
  if (first_count == chunks.size()) s = pass_gap();
  if (s.ok() && plan.held_start) {
    s = WriteCardStart(*plan.destination, plan.held_start, plan.verify, plan.scratch);
    if (s.ok()) counter.store(left -= std::min<uint64_t>(left, CardStartSize));
  }
  return s;
}

}  // namespace orvane
