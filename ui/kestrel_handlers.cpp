// PLACEHOLDERS: the main window's command, timer and selection handlers. Each body below is
// a stand-in to be replaced by the real handler; only OnExitButton's path with nothing
// running (close the window) is final, because start-up relies on it.
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "ui/control_states.h"

namespace orvane {

// PLACEHOLDER: to be replaced by the backup command.
void CKestrelDlg::OnBackupButton() {}

// PLACEHOLDER: to be replaced by the recovery command.
void CKestrelDlg::OnRecoveryButton() {}

// PLACEHOLDER: to be replaced by the progress timer.
void CKestrelDlg::OnTimer(int timer_id) { (void)timer_id; }

// The path with nothing running is final; the running paths (pause, ask, cancel, release)
// are to be added by the exit-and-cancel handler.
void CKestrelDlg::OnExitButton() {
  TransferPaused.store(1);
  PauseClip(*this);
  const uint8_t state = TransferState.load();
  if (state == StateBackup || state == StateRecovery) {
    // PLACEHOLDER: ask, cancel and release. Until then a running operation goes on.
    TransferPaused.store(0);
    PlayClipAgain(*this);
    return;
  }
  EndDialog(fw::kIdCancel);
}

// PLACEHOLDER: to be replaced by the file selection handler.
void CKestrelDlg::OnBrowseButton() {}

// PLACEHOLDER: to be replaced by the file drop handler.
void CKestrelDlg::OnDropFiles(const fw::DroppedFiles& files) { (void)files; }

// PLACEHOLDER: to be replaced by the drive list refresh.
void CKestrelDlg::OnRefreshButton() {}

// PLACEHOLDER: to be replaced by the drive selection handler.
void CKestrelDlg::OnDriveSelChange() {}

// PLACEHOLDER: the same as OnDriveSelChange.
void CKestrelDlg::OnDriveEditChange() { OnDriveSelChange(); }

}  // namespace orvane
