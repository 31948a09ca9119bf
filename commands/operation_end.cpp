#include "commands/operation_end.h"

#include "commands/card_volumes.h"
#include "commands/progress_text.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {

void ReleaseDisk() {
  if (!DiskHandle) return;
  DiskHandle->Unlock();
  DiskHandle->Close();
  DiskHandle.reset();
}

StepResult WorkerFailure(int id) {
  const std::string reason = LastWorkerError();
  return StepStopped(id, BoxKind::Failure, true, StepFailure::Failed,
                     reason.empty() ? Status() : Status::Error(reason));
}

}  // namespace

OperationEnd AwaitBackupEnd() {
  BackupThread.Wait();
  OperationEnd end;
  if (TransferFailed.load() == 1) {
    end.failed = true;
    end.status_text = "Read Error.";
    end.failure = WorkerFailure(IDS_BACKUP_FAILED);
  } else {
    end.status_text = "Reading is completed.";
  }
  TransferState = StateFinished;
  return end;
}

void ReleaseAfterBackup(const OperationEnd& end, const std::vector<std::string>& volumes,
                        std::ostream& out) {
  if (end.failed) Storage().DeleteFile(ImagePath);
  ReleaseDisk();
  RemoveCardSafely(volumes, out);
}

OperationEnd AwaitRecoveryEnd() {
  RecoveryThread.Wait();
  OperationEnd end;
  if (TransferFailed.load() == 1) {
    end.failed = true;
    end.status_text = "Write Error.";
    end.failure = WorkerFailure(IDS_RECOVERY_FAILED);
  } else {
    end.status_text = "Writing is completed.";
  }
  TransferState = StateFinished;
  return end;
}

void ReleaseAfterRecovery(const std::vector<std::string>& volumes, std::ostream& out) {
  ReleaseHeldVolumes();
  ReleaseDisk();
  RemoveCardSafely(volumes, out);
}

OperationEnd FinishBackup(const std::vector<std::string>& volumes, std::ostream& out) {
  OperationEnd end = AwaitBackupEnd();
  ReleaseAfterBackup(end, volumes, out);
  return end;
}

OperationEnd FinishRecovery(const std::vector<std::string>& volumes, std::ostream& out) {
  OperationEnd end = AwaitRecoveryEnd();
  ReleaseAfterRecovery(volumes, out);
  return end;
}

void CancelOperation() {
  const uint8_t state = TransferState.load();
  if (state != StateBackup && state != StateRecovery) return;
  const bool backup = state == StateBackup;
  (backup ? BackupRemaining : RecoveryRemaining).store(0);
  CancelEvent.Set();
  (backup ? BackupThread : RecoveryThread).Wait();
  if (DiskHandle) {
    DiskHandle->SetMediumRemoval(false);
    DiskHandle->EjectMedium();
  }
  if (backup) {
    ReleaseDisk();
    Storage().DeleteFile(ImagePath);
  } else {
    if (VolumeHandle) VolumeHandle->Unlock();
    for (auto& volume : CardVolumeHandles) volume->Unlock();
    if (DiskHandle) DiskHandle->Unlock();
    ReleaseHeldVolumes();
    ReleaseDisk();
  }
}

std::string FinalNoticeText() {
  TransferState = StateFinished;
  const uint32_t elapsed = ElapsedMilliseconds(StartTime.load(), MillisecondClock());
  return FormatText(LoadText(IDS_QUIT_AND_EJECT).c_str(), FormatElapsedTime(elapsed).c_str());
}

}  // namespace orvane
