// The exit button (1002), the only way to close the main window. While an operation runs
// the worker is paused and the user asked; Yes cancels the worker and shows that the
// window is cancelling. The window never waits for the worker here: a card that has stopped
// answering holds the worker in its transfer, and a frozen window could not say so. The
// cancel timer looks for the worker's end; then the card is ejected and let go of, a partial
// backup image deleted, and the window closed.
#include "commands/operation_end.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

void MainWindowBehaviour::OnExitButton() {
  // Already stopping: the cancel timer closes the window once the worker has ended.
  if (CancelPending()) return;
  TransferPaused = 1;
  PauseClip(*this);
  const uint8_t state = TransferState.load();
  if (state == StateBackup || state == StateRecovery) {
    PauseProgress();
    const int question = state == StateBackup ? IDS_STOP_BACKUP_QUESTION : IDS_STOP_RECOVERY_QUESTION;
    const bool stop = AskQuestion(*this, LoadText(question));
    // The operation may have ended under the question: nothing is paused any more.
    if (TransferState.load() != state) EndPausedStatus();
    if (!stop) {
      TransferPaused = 0;
      if (TransferState.load() == state) ResumeProgress();
      PlayClipAgain(*this);
      return;
    }
    // The timer may have ended the operation while the question was open; then there is
    // nothing left to stop, and the finished image stays.
    if (BeginCancel()) {
      KillTimer(state == StateBackup ? BackupTimer : RecoveryTimer);
      if (!CancelEnded()) {
        ShowStatus(*this, LoadText(IDS_CANCELLING));
        SetTimer(CancelTimer, kEndPollMilliseconds);
        return;
      }
      EndCancelledOperation();
      return;
    }
  }
  EndDialog(fw::kIdCancel);
}

}  // namespace orvane
