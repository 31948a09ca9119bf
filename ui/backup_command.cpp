// The backup command (button 1000 "CF -> IMG"): its checks and questions, then the image
// file, the plan, the card's disk and the worker, and the timer that watches it.
#include "commands/backup_steps.h"
#include "commands/card_volume_texts.h"
#include "commands/copied_range.h"
#include "commands/disk_steps.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

void MainWindowBehaviour::OnBackupButton() {
  if (BackupButtonActive == 0) return;
  if (TransferState.load() != StateIdle) return;
  if (RefreshCommandImages(*this) == 0) return;
  DriveEntry drive;
  if (!SelectedDrive(*this, &drive)) return;

  // A card another program holds (another run of this one too) is refused before anything
  // reads it or waits for it.
  StepResult step = CheckDiskNotHeld(drive.disk_number);
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  ImagePath = ImagePathFromField(*this);
  if (ImageFileExists(ImagePath) && !AskQuestion(*this, LoadText(IDS_OVERWRITE_QUESTION))) {
    RefreshCommandImages(*this);
    SetCommandImages(*this, 1, RecoveryButtonActive);
    return;
  }
  // An image written onto the card being read would change the card under the copy and
  // could fill it: refused like a recovery from the card itself, before anything is made.
  // A size measured earlier may belong to another card: measured again before it is used.
  const std::vector<std::string> volumes = VolumesOfDisk(drive.disk_number);
  step = CheckSameDrive(ImagePath, drive.disk_number, volumes);
  if (step.ok()) step = MeasureDriveAgain(drive.disk_number, measured_drive_size_, IDS_BACKUP_FAILED);
  if (step.ok()) step = CheckFreeSpace(ImagePath);
  // Data the default range would leave out is left out only when the user says so.
  bool whole_card = false;
  if (step.ok() && PlanBackup().ok()) {
    const std::vector<DiskArea> left_out = AreasTheBackupLeavesOut(drive.disk_number);
    whole_card = !left_out.empty() && AskQuestion(*this, WholeCardQuestionText(left_out));
  }
  // A mounted card is unmounted for the copy and mounted again afterwards: the user says so.
  const std::string mounted =
      step.ok() ? MountedCardBackupQuestion(
                      RecoveryDriveName(drive.disk_number, drive.volume, drive.disk),
                      DescribeCardVolumes(Storage(), drive.disk_number, volumes))
                : std::string();
  if (!mounted.empty() && !AskQuestion(*this, mounted)) {
    RefreshCommandImages(*this);
    SetCommandImages(*this, 1, RecoveryButtonActive);
    return;
  }
  if (step.ok()) step = CreateImageFile(ImagePath);
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }

  // From here on the window is busy, whatever happens.
  TransferState = StateBackup;
  EnterRunningLook(*this);
  VerifyEnabled = IsChecked(IDC_VERIFY) ? 1 : 0;
  step = PlanBackup(whole_card);
  if (step.ok()) {
    StartTime = MillisecondClock();
    step = TakeDiskForBackup(drive.disk_number, volumes);
  }
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  ActiveDriveLetter = drive.volume;
  ActiveCardVolumes = volumes;
  step = StartBackup(IsChecked(IDC_COMPRESS));
  if (!step.ok()) {
    // No worker runs: the failure is reported, and the disk and the empty file let go of,
    // through the end of a failed backup.
    OnTimer(BackupTimer);
    return;
  }
  SetTimer(BackupTimer, kPollMilliseconds);
  StartProgressStatus("Reading...", DriveSize.load());
  StartClip(*this, IDR_CLIP_BACKUP);
}

}  // namespace orvane
