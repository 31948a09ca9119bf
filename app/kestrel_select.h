// The card-kind dialog (template 213): CFast card or SD card. Sets CardKind; OK ends it
// with kIdOk, Cancel with kIdCancel (the program then ends).
#pragma once

#include "framework/dialog.h"

namespace orvane {

class Kestrel_Select : public fw::Dialog {
 public:
  Kestrel_Select();

  void OnOkButton();
  void OnCancelButton();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override {}
  void DeclareMessageMap(fw::MessageMap& map) override;
};

}  // namespace orvane
