// The main window: dialog 102, its controls, its message map and its initialisation.
// The handlers of its commands, timer and events live in ui/.
#pragma once

#include <cstdint>
#include <string>

#include "framework/dialog.h"

namespace orvane {

class CKestrelDlg : public fw::Dialog {
 public:
  CKestrelDlg();

  // Sets control 1019 to " Version " and the program's product version.
  void ShowVersionText();

  // The drive list of the window (control 1001) and the measurement of the selected drive.
  void FillDriveList();
  void ReadDriveInformation();

  // Handlers (ui/: backup_command, recovery_command, progress_timer, exit_command,
  // selection_events).
  void OnBackupButton();
  void OnRecoveryButton();
  void OnExitButton();
  void OnBrowseButton();
  void OnRefreshButton();
  void OnDriveSelChange();
  void OnDriveEditChange();
  void OnTimer(int timer_id);
  void OnDropFiles(const fw::DroppedFiles& files);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override {}
  void DeclareMessageMap(fw::MessageMap& map) override;

 private:
  void ClearDriveTable();

  // The selected drive's size as its last measurement found and the window shows it; 0
  // when that measurement failed. A command measures again and goes on only if it agrees.
  uint64_t measured_drive_size_ = 0;
};

// " Version 1, 0, 3, 0": the text ShowVersionText puts on control 1019. On Windows it is
// read from the program's own version resource, and empty when that cannot be read.
std::string VersionText();

}  // namespace orvane
