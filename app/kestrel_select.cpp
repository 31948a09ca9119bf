/*
 * Asks for the card kind and leaves the answer in CardKind. OnInitDialog preselects CFast,
 * OnOkButton stores the final choice, and the dialog's result tells the caller whether to go on.
 */
#include "app/kestrel_select.h"

#include "engine/transfer_state.h"
#include "resources/resource_ids.h"

namespace orvane {

Kestrel_Select::Kestrel_Select() : fw::Dialog(IDD_KESTREL_SELECT) {}

void Kestrel_Select::DoDataExchange() {
  BindControl(IDC_SELECT_CFAST);
  BindControl(IDC_SELECT_SD);
}

void Kestrel_Select::DeclareMessageMap(fw::MessageMap& map) {
  map.OnCommand(fw::Notification::Clicked, IDC_SELECT_OK, [this] { OnOkButton(); });
  map.OnCommand(fw::Notification::Clicked, IDC_SELECT_CANCEL, [this] { OnCancelButton(); });
}

bool Kestrel_Select::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  SetButtonImage(IDC_SELECT_CFAST, IDB_CARD_CFAST);
  SetButtonImage(IDC_SELECT_SD, IDB_CARD_SD);
  SetCheck(IDC_SELECT_CFAST, true);
  // Stored at once so that CardKind agrees with the preselected button; cancelling does not
  // restore the earlier value.
  CardKind.store(CardKindCFast);
  return true;
}

void Kestrel_Select::OnOkButton() {
  // Only the CFast button is read; when it is not checked, the choice is SD.
  CardKind.store(IsChecked(IDC_SELECT_CFAST) ? CardKindCFast : CardKindSd);
  EndDialog(fw::kIdOk);
}

void Kestrel_Select::OnCancelButton() { EndDialog(fw::kIdCancel); }

}  // namespace orvane
