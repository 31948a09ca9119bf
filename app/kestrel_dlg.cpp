/*
 * Connects the main window's controls to the handlers that do its work. DoDataExchange binds the
 * controls by id, and DeclareMessageMap routes clicks, drive-list changes, timers and dropped
 * files to member functions. A new button needs an entry in the message map before a click on it
 * reaches a handler.
 */
#include "app/kestrel_dlg.h"

#include "resources/resource_ids.h"

namespace orvane {

CKestrelDlg::CKestrelDlg() : MainWindowBehaviour(IDD_KESTREL_DIALOG) {}

void CKestrelDlg::DoDataExchange() {
  for (int id : {IDC_EXIT_BUTTON, IDC_ANIMATION, IDC_REFRESH_BUTTON, IDC_BROWSE_BUTTON,
                 IDC_FILE_NAME, IDC_RECOVERY_BUTTON, IDC_BACKUP_BUTTON, IDC_PROGRESS,
                 IDC_DRIVE_LIST, IDC_COMPRESS, IDC_VERIFY, IDC_CARD_KIND}) {
    BindControl(id);
  }
}

void CKestrelDlg::DeclareMessageMap(fw::MessageMap& map) {
  using fw::Notification;
  // The entries capture this, so the map must not be used once the window is gone.
  map.OnCommand(Notification::Clicked, IDC_BACKUP_BUTTON, [this] { OnBackupButton(); });
  map.OnCommand(Notification::Clicked, IDC_EXIT_BUTTON, [this] { OnExitButton(); });
  map.OnCommand(Notification::Clicked, IDC_BROWSE_BUTTON, [this] { OnBrowseButton(); });
  map.OnCommand(Notification::Clicked, IDC_REFRESH_BUTTON, [this] { OnRefreshButton(); });
  map.OnTimer([this](int timer_id) { OnTimer(timer_id); });
  map.OnCommand(Notification::Clicked, IDC_RECOVERY_BUTTON, [this] { OnRecoveryButton(); });
  // Picking an item and typing in the drive list are separate notifications with separate
  // handlers.
  map.OnCommand(Notification::SelChange, IDC_DRIVE_LIST, [this] { OnDriveSelChange(); });
  map.OnCommand(Notification::EditChange, IDC_DRIVE_LIST, [this] { OnDriveEditChange(); });
  map.OnDropFiles([this](const fw::DroppedFiles& files) { OnDropFiles(files); });
}

void CKestrelDlg::ShowVersionText() { SetItemText(IDC_VERSION, VersionText()); }

}  // namespace orvane
