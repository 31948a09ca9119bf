#include "engine/raw_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/card_start.h"
#include "engine/read_ahead.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

Status CopyFirstPartGapTail(const RawCopyPlan& plan, std::atomic<uint64_t>& counter) {
  // The whole sequence is known up front: first-part chunks, then the tail.
  const std::vector<TransferChunk> chunks = plan.layout.Chunks();
  const uint64_t gap = plan.layout.gap();

  ReadAhead reader(*plan.source, plan.buffer, plan.spare);
  Status s = reader.Start();
  if (!s.ok()) return s;
  // The source passes over the gap only when it is the disk.
  auto queue = [&](const TransferChunk& c) {
    reader.Queue(plan.disk_is_source ? c.skip : 0, c.len);
  };
  if (!chunks.empty()) queue(chunks[0]);

  uint64_t left = counter.load();
  // The gap, passed once after the first part: the destination moves over it (recovery),
  // the counter drops by it (backup, whose counter runs over the whole disk).
  auto pass_gap = [&]() -> Status {
    if (gap != 0 && !plan.disk_is_source) {
      Status moved = plan.destination->Seek(static_cast<int64_t>(gap), SeekFrom::Current);
      if (!moved.ok()) return moved;
    }
    if (plan.disk_is_source) {
      left -= std::min(left, gap);
      counter.store(left);
    }
    return Status::Ok();
  };

  for (size_t k = 0; k < chunks.size(); ++k) {
    s = PassGate();
    if (s.ok() && chunks[k].skip != 0) s = pass_gap();
    if (!s.ok()) return s;

    if (k + 1 < chunks.size()) queue(chunks[k + 1]);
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
  if (plan.layout.tail() == 0) s = pass_gap();
  if (s.ok() && plan.held_start) {
    s = WriteCardStart(*plan.destination, plan.held_start, plan.verify, plan.scratch);
    if (s.ok()) counter.store(left -= std::min<uint64_t>(left, CardStartSize));
  }
  return s;
}

}  // namespace orvane
