// The main window: dialog 102, its controls, its message map and its initialisation. Its
// handlers, drive list and measured drive come from ui/'s MainWindowBehaviour.
#pragma once

#include <string>

#include "framework/dialog.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

class CKestrelDlg : public MainWindowBehaviour {
 public:
  CKestrelDlg();

  // Sets control 1019 to " Version " and the program's product version.
  void ShowVersionText();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override {}
  void DeclareMessageMap(fw::MessageMap& map) override;
};

// " Version 1, 0, 3, 0": the text ShowVersionText puts on control 1019. On Windows it is
// read from the program's own version resource, and empty when that cannot be read.
std::string VersionText();

}  // namespace orvane
