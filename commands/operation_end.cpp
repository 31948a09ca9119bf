#include "commands/operation_end.h"

#include <algorithm>

#include "commands/card_remount.h"
#include "commands/card_volumes.h"
#include "commands/job_record.h"
#include "commands/progress_text.h"
#include "engine/image_checksum.h"
#include "engine/partial_image.h"
#include "engine/side_file.h"
#include "engine/transfer_state.h"
#include "engine/watched_image.h"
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

// Lets go of the backup's image file; its lock goes with the handle. What the worker wrote
// is on stable storage (or is being thrown away), so a failing close loses nothing.
void CloseImage() {
  if (!ImageHandle) return;
  ImageHandle->Close();
  ImageHandle.reset();
}

// Removes the SHA-256 file and the job record of an earlier image of this name before the
// new image takes the name. A run killed between any two steps of the end then leaves an
// image without a proof (a missing proof is not a wrong one), never a new image beside the
// old image's SHA-256 file, which would make every later recovery refuse the good image.
Status RemoveEarlierRecords() {
  const Status proof = RemoveChecksumFile(ImagePath);
  const Status record = RemoveSideFile(JobRecordPath(ImagePath));
  return proof.ok() ? record : proof;
}

// Gives the complete image, flushed by the worker, its name. The handle is still open, so no
// other backup can have taken the partial file between the worker's flush and the rename.
Status NameBackupImage() {
  if (!ImageHandle) return Status::Error("no image file is held for the backup");
  return Storage().RenameFile(PartialImagePath(ImagePath), ImagePath);
}

// Deletes the partial image of a failed or stopped backup, while the handle still keeps any
// other backup from having begun one of the same name, then closes the handle. Only a file
// this backup holds is deleted. Returns the text that names a file left behind, or "" (also
// when there is no such file any more: a rename that failed only in flushing the folder).
std::string DeletePartialImage() {
  if (!ImageHandle) return std::string();
  const std::string partial = PartialImagePath(ImagePath);
  const Status deleted = Storage().DeleteFile(partial);
  const bool left = !deleted.ok() && Storage().FileExists(partial);
  CloseImage();
  if (!left) return std::string();
  return FormatText(LoadText(IDS_PARTIAL_IMAGE_LEFT).c_str(), deleted.message().c_str());
}

void AppendLine(StepResult* step, const std::string& line) {
  if (!line.empty()) step->text += "\n\n" + line;
}

// Leaves the proof and the record of the image just named beside it: its SHA-256 file and
// its job record (those of an earlier image of that name are gone already). The image itself
// is complete and kept whatever happens here: a file that cannot be written is a warning
// that names the image and the file, not a failure.
void KeepBackupRecords(OperationEnd* end) {
  Status s = ImageDigest.empty() ? Status::Error("no SHA-256 was taken of the image")
                                 : WriteChecksumFile(ImagePath, ImageDigest);
  std::string result = "completed";
  std::string lines;
  if (!s.ok()) {
    RemoveChecksumFile(ImagePath);  // a stale proof would condemn the new image
    lines = FormatText(LoadText(IDS_CHECKSUM_NOT_WRITTEN).c_str(), s.message().c_str());
    result = "completed, but the SHA-256 file could not be written: " + s.message();
  }
  s = WriteBackupJobRecord(result);
  if (!s.ok()) {
    lines += (lines.empty() ? "" : "\n\n") +
             FormatText(LoadText(IDS_JOB_RECORD_NOT_WRITTEN).c_str(), s.message().c_str());
  }
  if (!lines.empty()) {
    end->warning =
        FormatText(LoadText(IDS_BACKUP_KEPT_SIDE_FILE_FAILED).c_str(), ImagePath.c_str()) +
        "\n\n" + lines;
  }
}

// The status line of a failed backup: "Read Error." where the card failed, else what
// failed the image file: the worker's writes, flushes and read-backs of it, or the rename
// (`not_named`) that would have given it its name.
std::string BackupFailureStatus(const Status& not_named) {
  const Status image = not_named.ok() ? BackupImageFailure() : not_named;
  if (image.ok()) return "Read Error.";
  return LoadText(IsVolumeFull(image) ? IDS_STATUS_IMAGE_VOLUME_FULL
                                      : IDS_STATUS_IMAGE_WRITE_ERROR);
}

}  // namespace

OperationEnd AwaitBackupEnd() {
  BackupThread.Wait();
  OperationEnd end;
  Status named;
  if (TransferFailed.load() == 1) {
    end.failed = true;
    end.failure = WorkerFailure(IDS_BACKUP_FAILED);
  } else if (const Status removed = RemoveEarlierRecords(); !removed.ok()) {
    // The earlier image keeps its name and, where one stayed, its own proof.
    end.failed = true;
    end.failure = StepStopped(IDS_BACKUP_FAILED, BoxKind::Failure, true, StepFailure::Failed);
    AppendLine(&end.failure,
               FormatText(LoadText(IDS_OLD_PROOF_NOT_REMOVED).c_str(), removed.message().c_str()));
  } else if (!(named = NameBackupImage()).ok()) {
    // The reason is in the text, which a window shows and a command line prints.
    end.failed = true;
    end.failure = StepStopped(IDS_BACKUP_FAILED, BoxKind::Failure, true, StepFailure::Failed);
    AppendLine(&end.failure, FormatText(LoadText(IDS_IMAGE_NOT_RENAMED).c_str(),
                                        named.message().c_str()));
  }
  if (end.failed) {
    end.status_text = BackupFailureStatus(named);
    // What the failure kept: no new image, an earlier file of the name as it was, the card
    // as it was (a backup only reads it).
    const std::string left = DeletePartialImage();
    AppendLine(&end.failure, left.empty() ? LoadText(IDS_NO_IMAGE_KEPT) : left);
    if (Storage().FileExists(ImagePath)) {
      end.failure.text +=
          "\n" + FormatText(LoadText(IDS_EARLIER_IMAGE_KEPT).c_str(), ImagePath.c_str());
    }
    end.failure.text += "\n" + LoadText(IDS_CARD_ONLY_READ);
  } else {
    end.status_text = "Reading is completed.";
    CloseImage();
    KeepBackupRecords(&end);
  }
  TransferState = StateFinished;
  return end;
}

std::string ReleaseAfterBackup(const std::vector<std::string>& volumes, std::ostream& out) {
  ReleaseHeldVolumes();  // where the backup had to let go of them to take the disk
  ReleaseDisk();
  // A card the backup found mounted is given back mounted, not ejected: the backup did not
  // change it, and an eject would take away the medium the mounts need.
  if (CardMountsNoted()) return RemountCardVolumes();
  RemoveCardSafely(volumes, out);
  return std::string();
}

OperationEnd AwaitRecoveryEnd() {
  RecoveryThread.Wait();
  OperationEnd end;
  if (TransferFailed.load() == 1) {
    end.failed = true;
    end.status_text = "Write Error.";
    end.failure = WorkerFailure(IDS_RECOVERY_FAILED);
    end.failure.text += "\n\n" + RecoveryCardStateText();
    // A recovery that failed before its first write (the image is not the one its SHA-256
    // file records) was refused, whatever the reason was found by.
    if (!CardWritten.load()) end.failure.failure = StepFailure::Refused;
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

std::string RecoveryCardStateText() {
  // The worker wipes the layout before its first write and writes the card's start last:
  // once it has begun, whatever the card holds must be written again.
  return LoadText(CardWritten.load() ? IDS_CARD_INCOMPLETE : IDS_CARD_UNCHANGED);
}

OperationEnd FinishBackup(const std::vector<std::string>& volumes, std::ostream& out) {
  OperationEnd end = AwaitBackupEnd();
  const std::string not_mounted = ReleaseAfterBackup(volumes, out);
  if (!not_mounted.empty()) end.warning += (end.warning.empty() ? "" : "\n\n") + not_mounted;
  return end;
}

OperationEnd FinishRecovery(const std::vector<std::string>& volumes, std::ostream& out) {
  OperationEnd end = AwaitRecoveryEnd();
  ReleaseAfterRecovery(volumes, out);
  return end;
}

namespace {

bool Running(uint8_t state) { return state == StateBackup || state == StateRecovery; }

// Lets go of what a backup that ends without an image holds: the volumes and the disk, the
// partial image (deleted), and the mounts it let go of (mounted again: the card was not
// changed). Returns the lines that name what could not be done, or "".
std::string LetGoOfUnfinishedBackup() {
  ReleaseHeldVolumes();
  ReleaseDisk();
  std::string left = DeletePartialImage();
  const std::string not_mounted = RemountCardVolumes();
  if (!not_mounted.empty()) left += (left.empty() ? "" : "\n\n") + not_mounted;
  return left;
}

}  // namespace

std::string AbandonBackupStart() {
  const std::string left = LetGoOfUnfinishedBackup();
  TransferState = StateIdle;
  return left;
}

void AbandonRecoveryStart() {
  ReleaseHeldVolumes();
  ReleaseDisk();
  TransferState = StateIdle;
}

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

std::string EndCancel() {
  if (!CancelPending()) return std::string();
  const bool backup = TransferState.load() == StateBackup;
  (backup ? BackupThread : RecoveryThread).Wait();  // at once when CancelEnded() said so
  // A card whose mounts a backup let go of is mounted again below, not ejected.
  if (DiskHandle && !(backup && CardMountsNoted())) {
    DiskHandle->SetMediumRemoval(false);
    DiskHandle->EjectMedium();
  }
  std::string left;
  if (backup) {
    left = LetGoOfUnfinishedBackup();
  } else {
    ReleaseHeldVolumes();  // each unlocked, then closed
    ReleaseDisk();
  }
  TransferState = StateFinished;
  return left;
}

std::string CancelOperation() {
  if (!BeginCancel()) return std::string();
  return EndCancel();
}

std::string FinalNoticeText() {
  // The time the copy took: the pauses under the exit question are not part of it.
  const uint32_t elapsed = ElapsedMilliseconds(StartTime.load(), MillisecondClock());
  const uint32_t paused = std::min(PausedTime.load(), elapsed);
  return FormatText(LoadText(IDS_QUIT_AND_EJECT).c_str(),
                    FormatElapsedTime(elapsed - paused).c_str());
}

}  // namespace orvane
