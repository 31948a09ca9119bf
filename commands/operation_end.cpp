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
    // The layout was wiped before the worker started and the card's start is written last:
    // whatever the card holds now, it must be written again.
    end.failure.text += "\n\n" + LoadText(IDS_CARD_INCOMPLETE);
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

namespace {
bool Running(uint8_t state) { return state == StateBackup || state == StateRecovery; }
}  // namespace

bool BeginCancel() {
  const uint8_t state = TransferState.load();
  if (!Running(state) || CancelEvent.IsSet()) return false;
  (state == StateBackup ? BackupRemaining : RecoveryRemaining).store(0);
  CancelEvent.Set();
  return true;
}

bool CancelPending() { return CancelEvent.IsSet() && Running(TransferState.load()); }

bool CancelEnded() {
  if (!CancelPending()) return true;
  return (TransferState.load() == StateBackup ? BackupThread : RecoveryThread).Ended();
}

void EndCancel() {
  if (!CancelPending()) return;
  const bool backup = TransferState.load() == StateBackup;
  (backup ? BackupThread : RecoveryThread).Wait();  // at once when CancelEnded() said so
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
  TransferState = StateFinished;
}

void CancelOperation() {
  if (!BeginCancel()) return;
  EndCancel();
}

std::string FinalNoticeText() {
  TransferState = StateFinished;
  const uint32_t elapsed = ElapsedMilliseconds(StartTime.load(), MillisecondClock());
  return FormatText(LoadText(IDS_QUIT_AND_EJECT).c_str(), FormatElapsedTime(elapsed).c_str());
}

}  // namespace orvane
