#include "commands/start_step.h"

#include "engine/transfer_state.h"

namespace orvane {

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
