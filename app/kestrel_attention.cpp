/*
 * Shows the hibernation warning and waits for its button. OnInitDialog fills the text control that
 * DoDataExchange binds, and the message map leads a click to OnOkButton, the one place that ends
 * the dialog.
 */
#include "app/kestrel_attention.h"

#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"

namespace orvane {

Kestrel_Attention::Kestrel_Attention() : fw::Dialog(IDD_KESTREL_ATTENTION) {}

void Kestrel_Attention::DoDataExchange() { BindControl(IDC_ATTENTION_TEXT); }

void Kestrel_Attention::DeclareMessageMap(fw::MessageMap& map) {
  map.OnCommand(fw::Notification::Clicked, IDC_ATTENTION_OK, [this] { OnOkButton(); });
}

bool Kestrel_Attention::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  SetItemText(IDC_ATTENTION_TEXT, LoadText(IDS_HIBERNATION_WARNING));
  return true;
}

void Kestrel_Attention::OnOkButton() { EndDialog(fw::kIdOk); }

}  // namespace orvane
