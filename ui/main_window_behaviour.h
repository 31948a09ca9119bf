// The main window's behaviour over the dialog framework: the handlers of its commands, timer
// and events, its drive list, and the state they share. The program's main window class
// derives from it, gives it its template, initialisation and message map, and binds these
// handlers there; nothing here knows that class.
#pragma once

#include <cstdint>
#include <string>

#include "commands/progress_text.h"
#include "framework/dialog.h"
#include "storage/drive_list.h"

namespace orvane {

class MainWindowBehaviour : public fw::Dialog {
 public:
  // Handlers (backup_command, recovery_command, progress_timer, exit_command,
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

  // The drive list of the window (control 1001) and the measurement of the selected drive
  // (selection_events). FillDriveList expects an empty list and an empty DriveTable.
  void FillDriveList();
  void ReadDriveInformation();

 protected:
  explicit MainWindowBehaviour(int template_id) : fw::Dialog(template_id) {}

  void ClearDriveTable();
  // Starts the running operation's status line: `status` and the speed of its counter, which
  // starts from `total` now (progress_timer).
  void StartProgressStatus(const char* status, uint64_t total);
  // A tick of a running operation: the percentage when it changed, and the status line.
  void ShowProgress(uint64_t total, uint64_t remaining);
  // A recovery's progress: the check of its image against the SHA-256 file first
  // ("Checking the image"), then the writing.
  void ShowRecoveryProgress(uint64_t remaining);
  // The status line of a running operation, kept so that it comes back after a pause.
  void ShowProgressStatus(const std::string& text);
  // The exit question holds the copy: the status says "Paused"; when the user goes on, the
  // line comes back and the pause is left out of the speed and of the time taken.
  void PauseProgress();
  void ResumeProgress();
  // The operation ended under the exit question: "Paused" gives way to the line before it.
  void EndPausedStatus();
  // Ends an operation the user stopped, once its worker has ended: the card let go of, the
  // box that says what the stop left (no image; a card incomplete or unchanged), and the
  // window closed.
  void EndCancelledOperation();

 private:
  // The selected drive's size as its last measurement found and the window shows it; 0
  // when that measurement failed. A command measures again and goes on only if it agrees.
  uint64_t measured_drive_size_ = 0;
  // The running operation's status text before the speed, and its counter's recent samples.
  std::string progress_status_;
  TransferRate progress_rate_;
  bool checking_image_ = false;  // the status line shows "Checking the image"
  std::string progress_text_;    // the status line last shown for the progress
  uint32_t pause_started_ = 0;   // MillisecondClock when the exit question paused the copy

  // The drive the user has chosen (or start-up selected), which a refresh keeps selected
  // wherever the list now shows it, and never swaps for another disk.
  DriveEntry chosen_drive_;
  bool has_chosen_drive_ = false;
  // A refresh found the chosen drive gone and left the list without a selection: the next
  // choice of the user makes the recovery available again, as a fill would have.
  bool selection_lost_ = false;

  void KeepChosenDrive();
};

}  // namespace orvane
