// The main window's initialisation, in its fixed order: help texts, check boxes, the card
// kind and the CFast warning, the start-up argument, the defaults, the pictures, the drive
// list and the measured drive, the cancel event and file drops.
#include "app/command_line.h"
#include "app/kestrel_attention.h"
#include "app/kestrel_dlg.h"
#include "app/kestrel_select.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/control_states.h"

namespace orvane {

bool CKestrelDlg::OnInitDialog() {
  MainWindowBehaviour::OnInitDialog();
  SetWindowIcon(IDR_MAINFRAME);

  const std::pair<int, int> kToolTips[] = {
      {IDC_BACKUP_BUTTON, IDS_TIP_BACKUP},   {IDC_RECOVERY_BUTTON, IDS_TIP_RECOVERY},
      {IDC_EXIT_BUTTON, IDS_TIP_EXIT},       {IDC_BROWSE_BUTTON, IDS_TIP_BROWSE},
      {IDC_REFRESH_BUTTON, IDS_TIP_REFRESH}, {IDC_DRIVE_LIST, IDS_TIP_DRIVE},
      {IDC_FILE_NAME, IDS_TIP_FILE_NAME},
  };
  for (const auto& [control, text] : kToolTips) AddToolTip(control, LoadText(text));

  SetCheck(IDC_COMPRESS, true);
  SetCheck(IDC_VERIFY, true);
  ClearDriveTable();

  {
    Kestrel_Select select;
    if (select.DoModal() == fw::kIdCancel) {
      OnExitButton();
      return false;
    }
  }
  if (CardKind.load() == CardKindCFast) {
    SetItemText(IDC_CARD_KIND, "CFast card");
    Kestrel_Attention attention;
    attention.DoModal();
  } else {
    SetItemText(IDC_CARD_KIND, "SD card");
  }

  ApplyStartArgument();
  SetItemText(IDC_FILE_NAME, Storage().DefaultImagePath());
  ProgressSetRange(IDC_PROGRESS, 0, 100);
  ShowVersionText();

  SetCommandImages(*this, 0, 0);
  SetButtonImage(IDC_EXIT_BUTTON, IDB_EXIT);
  SetButtonImage(IDC_BROWSE_BUTTON, IDI_BROWSE);
  SetButtonImage(IDC_REFRESH_BUTTON, IDI_REFRESH);

  FillDriveList();
  ReadDriveInformation();
  RefreshCommandImages(*this);

  // A cancel left signalled by an earlier run in this process must not cancel the next one.
  CancelEvent.Reset();
  DragAcceptFiles(true);
  return true;
}

}  // namespace orvane
