// The raw backup: the disk's first part and tail, back to back, into an image file with no
// framing of any kind.
#include "engine/raw_copy.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

void RawBackupWorker() {
  BackupRemaining.store(DriveSize.load());
  uint8_t* in = BackupInBuffer.data();
  uint8_t* spare = RecoveryInBuffer.data();  // idle in this direction: holds the chunk read ahead
  uint8_t* verify = VerifyBuffer.data();
  if (!WorkerCanStart(BackupRemaining, {in, spare, verify})) return;
  BackupInBuffer.Clear();
  VerifyBuffer.Clear();

  ByteStream* image = HandedOverBackupImage();
  if (!image) return;

  const uint64_t drive = DriveSize.load(), gap = GapSize.load(), tail = TailSize.load();
  Status s = CheckBackupGeometry(drive, gap, tail);
  if (s.ok()) {
    RawCopyPlan plan;
    plan.source = DiskHandle.get();
    plan.destination = image;
    plan.first_part = drive - gap - tail;
    plan.gap = gap;
    plan.gap_on_source = true;
    plan.gap_in_counter = true;
    plan.tail = tail;
    plan.verify = VerifyEnabled.load() != 0;
    plan.buffer = in;
    plan.spare = spare;
    plan.scratch = verify;
    s = CopyFirstPartGapTail(plan, BackupRemaining);
  }

  // The image counts as written only once it is on stable storage. The end names it (or
  // deletes a failed one) and closes it.
  if (s.ok()) s = image->Flush();
  if (!s.ok()) MarkFailed(BackupRemaining, s);
}

}  // namespace orvane
