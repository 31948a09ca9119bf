// The one-second timer of a running operation: the percentage while the worker's counter
// is not zero; at zero, once the worker has ended, the outcome shown, the card released and
// ejected, and the final notice with the elapsed time. The tick never waits for the worker:
// it may be paused under the exit question, which lets these ticks through, or stuck in a
// transfer. Until the worker has ended the tick comes back sooner and looks again.
// The cancel timer ends a cancelled operation the same way: once its worker has ended the
// card is let go of and the window closes.
#include <algorithm>

#include "commands/operation_end.h"
#include "commands/outcome_text.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/examined_image.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

namespace {

// Writes the percentage only when it changed since the last tick.
void ShowPercentIfChanged(fw::Window& window, uint64_t total, uint64_t remaining) {
  const int percent = ProgressPercent(total, remaining);
  if (percent == LastPercent.load()) return;
  ShowPercent(window, percent);
  LastPercent = percent;
}


// At a zero counter: true once `worker` has ended; until then the timer is made to tick
// faster, so that the end is handled soon after the worker's last act.
bool WorkerEndedAtZero(fw::Window& window, int timer_id, const WorkerThread& worker) {
  if (worker.Ended()) return true;
  window.SetTimer(timer_id, kEndPollMilliseconds);
  return false;
}

}  // namespace

void MainWindowBehaviour::StartProgressStatus(const char* status, uint64_t total) {
  progress_status_ = status;
  progress_rate_.Clear();
  progress_rate_.Add(MillisecondClock(), total);
  ShowProgressStatus(progress_status_);
}

void MainWindowBehaviour::ShowProgress(uint64_t total, uint64_t remaining) {
  ShowPercentIfChanged(*this, total, remaining);
  // Held under the exit question: said so, and no sample of a copy that is not moving.
  if (TransferPaused.load() != 0) return;
  // The status line goes on with the operation's own text ("Reading...", "Writing..."),
  // followed by the speed over the last seconds and the time left.
  progress_rate_.Add(MillisecondClock(), remaining);
  if (progress_status_.empty()) return;  // no command started the line
  ShowProgressStatus(ProgressStatusText(progress_status_, progress_rate_, remaining,
                                        VerifyEnabled.load() != 0));
}

void MainWindowBehaviour::ShowProgressStatus(const std::string& text) {
  progress_text_ = text;
  ShowStatus(*this, text);
}

void MainWindowBehaviour::PauseProgress() {
  pause_started_ = MillisecondClock();
  ShowStatus(*this, LoadText(IDS_STATUS_PAUSED));
}

void MainWindowBehaviour::EndPausedStatus() {
  // An end that held back its own texts under the question leaves the line it found.
  if (ItemText(IDC_STATUS) == LoadText(IDS_STATUS_PAUSED)) ShowStatus(*this, progress_text_);
}

void MainWindowBehaviour::ResumeProgress() {
  const uint32_t paused = ElapsedMilliseconds(pause_started_, MillisecondClock());
  PausedTime = PausedTime.load() + paused;
  // The speed goes on from the samples before the pause, as if it had not been.
  progress_rate_.Shift(paused);
  ShowStatus(*this, progress_text_);
}

void MainWindowBehaviour::OnTimer(int timer_id) {
  if (timer_id == BackupTimer) {
    const uint64_t remaining = BackupRemaining.load();
    if (remaining != 0) {
      ShowProgress(DriveSize.load(), remaining);
      return;
    }
    if (!WorkerEndedAtZero(*this, BackupTimer, BackupThread)) return;
    KillTimer(BackupTimer);
    const OperationEnd end = AwaitBackupEnd();
    // While the exit question is open the user may yet stop the backup: no success shown.
    const bool paused = TransferPaused.load() != 0;
    if (end.failed) {
      ShowStatus(*this, end.status_text);
      ShowStepBox(*this, end.failure);
    } else if (!paused) {
      ShowPercent(*this, 100);
      ShowStatus(*this, end.status_text);
    }
    // A volume the backup let go of that cannot be mounted again is said, not a failure.
    const std::string not_mounted = ReleaseAfterBackup(ActiveCardVolumes);
    if (!paused) FinishClip(*this);
    // The image is kept, but its proof or record beside it is missing: the user is told.
    if (!end.warning.empty()) ShowFailure(*this, end.warning);
    if (!not_mounted.empty()) ShowFailure(*this, not_mounted);
    // The last box: what the backup did, or after a failure's box the final notice alone.
    ShowNotice(*this, end.failed ? FinalNoticeText() : BackupOutcomeText());
  } else if (timer_id == RecoveryTimer) {
    const uint64_t remaining = RecoveryRemaining.load();
    if (remaining != 0) {
      ShowRecoveryProgress(remaining);
      return;
    }
    if (!WorkerEndedAtZero(*this, RecoveryTimer, RecoveryThread)) return;
    KillTimer(RecoveryTimer);
    const OperationEnd end = AwaitRecoveryEnd();
    if (end.failed) {
      ShowStatus(*this, end.status_text);
      ShowStepBox(*this, end.failure);
    } else {
      ShowPercent(*this, 100);
      ShowStatus(*this, end.status_text);
    }
    ReleaseAfterRecovery(ActiveCardVolumes);
    if (TransferPaused.load() == 0) FinishClip(*this);
    // With what a short image written from the card's start left as it was, so that it is
    // never taken for a copy of the whole card.
    ShowNotice(*this, end.failed ? FinalNoticeText() : RecoveryOutcomeText());
  } else if (timer_id == CancelTimer) {
    if (!CancelEnded()) return;
    KillTimer(CancelTimer);
    EndCancelledOperation();
  }
}

void MainWindowBehaviour::ShowRecoveryProgress(uint64_t remaining) {
  // First the image is checked against its SHA-256 file, then it is written.
  // The percentage is the writing's alone, so that it never goes back: the check shows its
  // speed and time left on the status line.
  const uint64_t checking = ImageCheckRemaining.load();
  if (checking != 0) {
    if (!checking_image_) {
      checking_image_ = true;
      StartProgressStatus("Checking the image", std::max(ExaminedForm.file_length, checking));
    }
    if (TransferPaused.load() != 0) return;
    progress_rate_.Add(MillisecondClock(), checking);
    ShowProgressStatus(ProgressStatusText(progress_status_, progress_rate_, checking, false));
    return;
  }
  if (checking_image_) {
    checking_image_ = false;
    StartProgressStatus("Writing...", ImageCounterTotal());
  }
  ShowProgress(ImageCounterTotal(), remaining);
}

void MainWindowBehaviour::EndCancelledOperation() {
  const bool recovery = TransferState.load() == StateRecovery;
  const std::string left = EndCancel();
  // What the stop left: no image of a backup; a card that must be written again, or one
  // the recovery had not yet touched.
  const std::string text =
      recovery ? LoadText(IDS_RECOVERY_STOPPED) + "\n\n" + RecoveryCardStateText()
               : LoadText(IDS_BACKUP_STOPPED_NO_IMAGE) + (left.empty() ? "" : "\n\n" + left);
  if ((recovery && CardWritten.load()) || !left.empty()) {
    ShowFailure(*this, text);
  } else {
    ShowNotice(*this, text);
  }
  EndDialog(fw::kIdCancel);
}

}  // namespace orvane
