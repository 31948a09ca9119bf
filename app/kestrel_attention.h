// The CFast warning (template 214): string 127 about hibernation and HORM. Ends only through
// its OK button, with kIdOk.
#pragma once

#include "framework/dialog.h"

namespace orvane {

class Kestrel_Attention : public fw::Dialog {
 public:
  Kestrel_Attention();

  void OnOkButton();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override {}
  void DeclareMessageMap(fw::MessageMap& map) override;
};

}  // namespace orvane
