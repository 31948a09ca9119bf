/*
 * Switches the main window's controls between idle and running, and shows its message boxes. Each
 * command button's picture and flag change together, so a handler can test the flag. Entering the
 * running look saves both flags and leaving it puts them back, so a second enter before the leave
 * would save the greyed state.
 */
#include "ui/control_states.h"

#include "resources/resource_ids.h"

namespace orvane {

uint8_t BackupButtonActive = 0;
uint8_t RecoveryButtonActive = 0;

namespace {
// The commands' availability before the running look, which a refused start gives back.
uint8_t g_backup_before_running = 0;
uint8_t g_recovery_before_running = 0;
// Shared by the enter and leave loops, so an input added here is both disabled and enabled again.
constexpr int kInputs[] = {IDC_FILE_NAME, IDC_DRIVE_LIST, IDC_COMPRESS, IDC_VERIFY, IDC_CARD_KIND};
}  // namespace

void SetCommandImages(fw::Window& window, int backup, int recovery) {
  if (backup == 0 || backup == 1) {
    window.SetButtonImage(IDC_BACKUP_BUTTON, backup ? IDB_BACKUP : IDB_BACKUP_GREY);
    BackupButtonActive = static_cast<uint8_t>(backup);
  }
  if (recovery == 0 || recovery == 1) {
    window.SetButtonImage(IDC_RECOVERY_BUTTON, recovery ? IDB_RECOVERY : IDB_RECOVERY_GREY);
    RecoveryButtonActive = static_cast<uint8_t>(recovery);
  }
}

int RefreshCommandImages(fw::Window& window) {
  if (window.ComboGetCurSel(IDC_DRIVE_LIST) == -1) {
    SetCommandImages(window, 0, 0);
    return 0;
  }
  // Passing the flag back keeps recovery as it is: once a missing selection has set it to 0,
  // selecting a drive brings back backup alone.
  SetCommandImages(window, 1, RecoveryButtonActive);
  return 1;
}

void EnterRunningLook(fw::Window& window) {
  // Saved before SetCommandImages clears both flags; read after it, they would be 0 and a refused
  // start would leave both commands grey.
  g_backup_before_running = BackupButtonActive;
  g_recovery_before_running = RecoveryButtonActive;
  SetCommandImages(window, 0, 0);
  window.SetButtonImage(IDC_BROWSE_BUTTON, IDI_BROWSE_GREY);
  window.SetButtonImage(IDC_REFRESH_BUTTON, IDI_REFRESH_GREY);
  for (int id : kInputs) window.EnableItem(id, false);
}

// The inputs are enabled outright; only the two command flags return to saved values.
void LeaveRunningLook(fw::Window& window) {
  for (int id : kInputs) window.EnableItem(id, true);
  window.SetButtonImage(IDC_BROWSE_BUTTON, IDI_BROWSE);
  window.SetButtonImage(IDC_REFRESH_BUTTON, IDI_REFRESH);
  SetCommandImages(window, g_backup_before_running, g_recovery_before_running);
  ShowStatus(window, std::string());
}

void ShowStatus(fw::Window& window, const std::string& text) {
  window.SetItemText(IDC_STATUS, text);
}

void ShowPercent(fw::Window& window, int percent) {
  window.ProgressSetPos(IDC_PROGRESS, percent);
  window.SetItemInt(IDC_PERCENT, percent);
}

void StartClip(fw::Window& window, int clip) {
  window.AnimationOpen(IDC_ANIMATION, clip);
  window.AnimationPlay(IDC_ANIMATION, 0, fw::kLastFrame, fw::kRepeatForever);
}

void PauseClip(fw::Window& window) { window.AnimationStop(IDC_ANIMATION); }

void PlayClipAgain(fw::Window& window) {
  window.AnimationPlay(IDC_ANIMATION, fw::kCurrentFrame, fw::kLastFrame, fw::kRepeatForever);
}

void FinishClip(fw::Window& window) {
  window.AnimationPlay(IDC_ANIMATION, 0, 0, 0);
  window.AnimationOpen(IDC_ANIMATION, 0);
}

void ShowNotice(fw::Window& window, const std::string& text) {
  window.ShowMessageBox(text, "Message", fw::kBoxIconInformation);
}

bool AskQuestion(fw::Window& window, const std::string& text) {
  return AskQuestion(window, text, fw::kBoxIconInformation);
}

bool AskQuestion(fw::Window& window, const std::string& text, uint32_t extra) {
  // The icon is one value: a warning given in `extra` replaces the information icon.
  const uint32_t icon =
      (extra & fw::kBoxIconMask) != 0 ? extra & fw::kBoxIconMask : fw::kBoxIconInformation;
  // With a warning icon and a default-button bit in `extra`, the icon bits are masked out here and
  // the default-button bit joins Yes/No.
  const uint32_t style = icon | fw::kBoxYesNo | (extra & ~fw::kBoxIconMask);
  return window.ShowMessageBox(text, "Message", style) == fw::kIdYes;
}

void ShowFailure(fw::Window& window, const std::string& text) {
  window.ShowMessageBox(text, "Error", fw::kBoxIconError);
}

}  // namespace orvane
