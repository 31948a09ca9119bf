// The raw recovery: the image's first part from disk offset 0, the gap skipped on the disk,
// then the image's tail; the card's first MiB last of all (engine/card_start.h).
#include "engine/card_start.h"
#include "engine/raw_copy.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

void RawRecoveryWorker() {
  RecoveryRemaining.store(ImageSize.load());
  uint8_t* in = RecoveryInBuffer.data();
  uint8_t* spare = BackupInBuffer.data();  // idle in this direction: holds the chunk read ahead
  uint8_t* verify = VerifyBuffer.data();
  uint8_t* start = CardStartBuffer();
  if (!WorkerCanStart(RecoveryRemaining, {in, spare, verify, start})) return;
  RecoveryInBuffer.Clear();
  VerifyBuffer.Clear();

  std::unique_ptr<ByteStream> image;
  if (!OpenRecoveryImage(&image)) return;

  const uint64_t size = ImageSize.load(), gap = GapSize.load(), tail = TailSize.load();
  Status s = CheckRecoveryGeometry(size);
  if (s.ok()) {
    RawCopyPlan plan;
    plan.source = image.get();
    plan.destination = DiskHandle.get();
    plan.first_part = size - tail;
    plan.gap = gap;
    plan.gap_on_source = false;
    plan.gap_in_counter = false;
    plan.tail = tail;
    plan.verify = VerifyEnabled.load() != 0;
    plan.buffer = in;
    plan.spare = spare;
    plan.scratch = verify;
    if (HoldsCardStartBack(plan.first_part)) plan.held_start = start;
    s = CopyFirstPartGapTail(plan, RecoveryRemaining);
  }

  // The card counts as written only once its data is on the medium.
  if (s.ok()) s = DiskHandle->Flush();
  if (!s.ok()) MarkFailed(RecoveryRemaining, s);
  image->Close();
}

}  // namespace orvane
