#include "engine/raw_copy.h"

#include <algorithm>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

Status CopyFirstPartGapTail(const RawCopyPlan& plan, std::atomic<uint64_t>& counter) {
  uint64_t left = counter.load();
  uint64_t first_left = plan.first_part;
  uint64_t tail_left = plan.tail;
  bool gap_done = false;
  DeviceHandle* gap_side = plan.gap_on_source ? plan.source : plan.destination;

  for (;;) {
    Gate gate = PollGate();
    if (gate == Gate::Cancelled) return Status::Error("cancelled by the user");
    if (gate == Gate::Paused) {
      SleepOneMillisecond();
      continue;
    }

    uint32_t len;
    if (first_left > 0) {
      len = static_cast<uint32_t>(std::min<uint64_t>(first_left, TransferChunkSize));
    } else {
      if (!gap_done) {
        gap_done = true;
        if (plan.gap != 0) {
          Status s = gap_side->Seek(static_cast<int64_t>(plan.gap), SeekFrom::Current);
          if (!s.ok()) return s;
          if (plan.gap_in_counter) {
            left -= std::min(left, plan.gap);
            counter.store(left);
          }
        }
      }
      if (tail_left == 0) return Status::Ok();
      len = static_cast<uint32_t>(tail_left);
    }

    Status s = ReadFully(*plan.source, plan.buffer, len, "read");
    if (s.ok()) s = WriteFully(*plan.destination, plan.buffer, len, "write");
    if (s.ok() && plan.verify) {
      s = ReadBackAndCompare(*plan.destination, plan.buffer, len, plan.scratch, "verify");
    }
    if (!s.ok()) return s;

    if (first_left > 0) {
      first_left -= len;
    } else {
      tail_left -= len;
    }
    left -= std::min<uint64_t>(left, len);
    counter.store(left);
    SleepOneMillisecond();
  }
}

}  // namespace orvane
