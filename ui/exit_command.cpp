// The exit button (1002), the only way to close the main window. While an operation runs
// the worker is paused and the user asked; Yes cancels the worker, waits for it, ejects
// the card and lets go of it, deletes a partial backup image and closes the window.
#include "app/kestrel_dlg.h"
#include "commands/operation_end.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"

namespace orvane {

void CKestrelDlg::OnExitButton() {
  TransferPaused = 1;
  PauseClip(*this);
  const uint8_t state = TransferState.load();
  if (state == StateBackup || state == StateRecovery) {
    const int question = state == StateBackup ? IDS_STOP_BACKUP_QUESTION : IDS_STOP_RECOVERY_QUESTION;
    if (!AskQuestion(*this, LoadText(question))) {
      TransferPaused = 0;
      PlayClipAgain(*this);
      return;
    }
    // The timer may have ended the operation while the question was open; then there is
    // nothing left to stop, and the finished image stays.
    const std::string left = CancelOperation();
    KillTimer(state == StateBackup ? BackupTimer : RecoveryTimer);
    if (!left.empty()) ShowFailure(*this, left);
  }
  EndDialog(fw::kIdCancel);
}

}  // namespace orvane
