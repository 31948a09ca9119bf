// The drive list of the main window (control 1001) and the measurement of the selected
// drive, over the shared drive-list and drive-information logic.
#include "app/kestrel_dlg.h"
#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/drive_information.h"
#include "storage/drive_list.h"
#include "ui/control_states.h"

namespace orvane {

// Empties only the table; the items already in the combo box stay.
void CKestrelDlg::ClearDriveTable() { DriveTable.clear(); }

// Items are added in table order because ReadDriveInformation uses the selected item's index to
// look up DriveTable. The combo box is not emptied here.
void CKestrelDlg::FillDriveList() {
  DriveTable = BuildDriveTable(Storage());
  for (const DriveEntry& entry : DriveTable) ComboAddString(IDC_DRIVE_LIST, DriveItemText(entry));
  if (DriveTable.empty()) {
    BackupButtonActive = 0;
    RecoveryButtonActive = 0;
    SetItemText(IDC_DRIVE_SIZE, "");
  } else {
    // Only recovery is switched on here; BackupButtonActive keeps its value when drives exist.
    RecoveryButtonActive = 1;
    ComboSetCurSel(IDC_DRIVE_LIST, 0);
  }
}

void CKestrelDlg::ReadDriveInformation() {
  SetItemText(IDC_STATUS, "");
  SetItemText(IDC_DRIVE_SIZE, "");
  const int selected = ComboGetCurSel(IDC_DRIVE_LIST);
  // No selection, or an index past the end of the table, becomes nullptr, so DriveTable is never
  // read out of range.
  const DriveEntry* entry = selected >= 0 && static_cast<size_t>(selected) < DriveTable.size()
                                ? &DriveTable[static_cast<size_t>(selected)]
                                : nullptr;
  const DriveMeasurement m = MeasureDrive(Storage(), entry);
  // Falls back to 0 on every outcome but Measured, whereas DriveSize below keeps its earlier
  // value.
  measured_drive_size_ = m.outcome == MeasureOutcome::Measured ? m.size : 0;
  switch (m.outcome) {
    // Both outcomes stay silent: the status and size texts were already blanked above.
    case MeasureOutcome::NoSelection:
    case MeasureOutcome::CannotOpen:
      break;
    case MeasureOutcome::LockRefused:
      ShowNotice(*this, LoadText(IDS_DRIVE_IN_USE));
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
