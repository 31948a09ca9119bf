#include "engine/raw_copy.h"

#include <algorithm>
#include <vector>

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
  for (size_t k = 0;; ++k) {
    Gate gate;
    while ((gate = PollGate()) == Gate::Paused) SleepOneMillisecond();
    if (gate == Gate::Cancelled) return Status::Error("cancelled by the user");

    if (k == first_count) {  // the first part is done: pass the gap once
      if (plan.gap != 0 && !plan.gap_on_source) {
        s = plan.destination->Seek(static_cast<int64_t>(plan.gap), SeekFrom::Current);
        if (!s.ok()) return s;
      }
      if (plan.gap_in_counter) {
        left -= std::min(left, plan.gap);
        counter.store(left);
      }
    }
    if (k == chunks.size()) return Status::Ok();

    if (k + 1 < chunks.size()) reader.Queue(chunks[k + 1].skip, chunks[k + 1].len);
    const uint8_t* data = nullptr;
    const uint32_t len = chunks[k].len;
    s = reader.Next(&data);
    if (s.ok()) s = WriteFully(*plan.destination, data, len, "write");
    if (s.ok() && plan.verify) {
      s = ReadBackAndCompare(*plan.destination, data, len, plan.scratch, "verify");
    }
    if (!s.ok()) return s;

    left -= std::min<uint64_t>(left, len);
    counter.store(left);
    SleepOneMillisecond();
  }
}

}  // namespace orvane
