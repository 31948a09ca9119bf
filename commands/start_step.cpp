#include "commands/start_step.h"

#include "engine/image_checksum.h"
#include "engine/transfer_state.h"

namespace orvane {

namespace {

// The image file's length when a SHA-256 file lies beside it (its whole file is checked
// before the card is touched), else 0. The command has read that file already: one that
// cannot be read refused it then (CheckImageChecksumFile).
uint64_t ImageCheckLength(const std::string& image_path) {
  RecordedDigest recorded;
  uint64_t length = 0;
  if (!ReadRecordedDigest(image_path, &recorded).ok() || !recorded.present) return 0;
  if (!Storage().FileLength(image_path, &length).ok()) return 1;  // checked all the same
  return length != 0 ? length : 1;
}

}  // namespace

OperationJob PreparedJob(OperationKind kind, bool compressed) {
  OperationJob job;
  job.kind = kind;
  job.compressed = compressed;
  job.verify = VerifyEnabled.load() != 0;
  job.image_path = ImagePath;
  job.drive_size = DriveSize.load();
  job.plan.tail_size = TailSize.load();
  job.plan.gap_size = GapSize.load();
  job.card_kind = CardKind.load();
  job.startup_mode = StartupMode.load();
  job.startup_size = StartupSize.load();
  switch (kind) {
    case OperationKind::Backup:
      job.plan.planned_size = BackupSize.load();
      break;
    case OperationKind::Recovery:
    case OperationKind::Verify:
      job.plan.planned_size = RecoverySize.load();
      job.image_size = ImageSize.load();
      job.form = ExaminedForm;
      job.check_first = ImageCheckLength(job.image_path);
      job.wipe_layout = true;
      if (compressed) {
        job.compressed_size = CompressedSize.load();
        job.compressed_offset = CompressedOffset.load();
      }
      break;
  }
  return job;
}

StepResult StartPreparedOperation(OperationKind kind, bool compressed, int failure_id) {
  const Status started = StartOperation(PreparedJob(kind, compressed));
  if (!started.ok()) {
    return StepStopped(failure_id, BoxKind::Failure, true, StepFailure::Failed, started);
  }
  return StepOk();
}

}  // namespace orvane
