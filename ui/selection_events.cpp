// Choosing the image file (browse, drop) and the drive (refresh, selection change) before a
// command, and the drive list these refill and the measurement of the selected drive. None
// of these starts anything; browse, drop and refresh act only while idle.
#include "commands/disk_use_text.h"
#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/drive_information.h"
#include "storage/drive_list.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

namespace {

// The one chooser names the image a backup saves (a new name is taken) or a recovery
// writes back; it starts where the file name field points.
fw::FileDialogRequest ImageFileRequest(const std::string& current_name) {
  fw::FileDialogRequest request;
  request.purpose = fw::FileDialogPurpose::Save;
  request.start_path = current_name;
  request.initial_name = "*.bin";
  request.filters = {{"bin( *.bin )", "*.bin"}, {"img( *.img )", "*.img"}, {"all( *.* )", "*.*"}};
  request.prompt_to_create = true;
  return request;
}

}  // namespace

void MainWindowBehaviour::OnBrowseButton() {
  if (TransferState.load() != StateIdle) return;
  std::string path;
  if (ChooseFile(ImageFileRequest(ItemText(IDC_FILE_NAME)), &path)) {
    SetItemText(IDC_FILE_NAME, path);
  }
}

void MainWindowBehaviour::OnDropFiles(const fw::DroppedFiles& files) {
  if (TransferState.load() != StateIdle || files.Count() == 0) return;
  // Whole: a path cut to a length would name another file.
  SetItemText(IDC_FILE_NAME, files.Path(0));
}

void MainWindowBehaviour::OnRefreshButton() {
  if (TransferState.load() != StateIdle) return;
  ComboResetContent(IDC_DRIVE_LIST);
  ClearDriveTable();
  FillDriveList();
  KeepChosenDrive();
  ReadDriveInformation();
  RefreshCommandImages(*this);
}

// The list was refilled with its first item selected: the drive chosen before is selected
// again where it now stands, or nothing is when it is gone (the position it had may now
// hold another disk, even the card that was the source of a backup).
void MainWindowBehaviour::KeepChosenDrive() {
  if (!has_chosen_drive_) return;
  const int index = FindSameDrive(DriveTable, chosen_drive_);
  ComboSetCurSel(IDC_DRIVE_LIST, index);
  if (index >= 0) {
    chosen_drive_ = DriveTable[static_cast<size_t>(index)];
  } else if (!DriveTable.empty()) {
    selection_lost_ = true;
  }
}

void MainWindowBehaviour::OnDriveSelChange() {
  ReadDriveInformation();
  DriveEntry selected;
  if (SelectedDrive(*this, &selected)) {
    chosen_drive_ = selected;
    has_chosen_drive_ = true;
    if (selection_lost_) RecoveryButtonActive = 1;
    selection_lost_ = false;
  }
  RefreshCommandImages(*this);
}

void MainWindowBehaviour::OnDriveEditChange() { OnDriveSelChange(); }

void MainWindowBehaviour::ClearDriveTable() { DriveTable.clear(); }

void MainWindowBehaviour::FillDriveList() {
  DriveTable = BuildDriveTable(Storage());
  for (const DriveEntry& entry : DriveTable) ComboAddString(IDC_DRIVE_LIST, DriveItemText(entry));
  if (DriveTable.empty()) {
    BackupButtonActive = 0;
    RecoveryButtonActive = 0;
    SetItemText(IDC_DRIVE_SIZE, "");
  } else {
    RecoveryButtonActive = 1;
    ComboSetCurSel(IDC_DRIVE_LIST, 0);
    if (!has_chosen_drive_) {
      chosen_drive_ = DriveTable.front();
      has_chosen_drive_ = true;
    }
  }
  selection_lost_ = false;
}

void MainWindowBehaviour::ReadDriveInformation() {
  SetItemText(IDC_STATUS, "");
  SetItemText(IDC_DRIVE_SIZE, "");
  DriveEntry selected;
  const bool has_selection = SelectedDrive(*this, &selected);
  const DriveMeasurement m = MeasureDrive(Storage(), has_selection ? &selected : nullptr);
  measured_drive_size_ = m.outcome == MeasureOutcome::Measured ? m.size : 0;
  switch (m.outcome) {
    case MeasureOutcome::NoSelection:
    case MeasureOutcome::CannotOpen:
      break;
    case MeasureOutcome::LockRefused:
      ShowNotice(*this, DriveInUseText(m.use));
      break;
    case MeasureOutcome::NoGeometry:
      SetItemText(IDC_STATUS, "Failed to read the device information.");
      break;
    case MeasureOutcome::Measured:
      DriveSize.store(m.size);
      SetItemText(IDC_DRIVE_SIZE, FormatSizeText(m.size));
      break;
  }
}

}  // namespace orvane
