// The recovery command (button 1009 "IMG -> CF"): the image file and its kind, the user's
// confirmation, the size and drive checks, then the card taken from the file system, its
// layout cleared, the worker started and the timer that watches it.
#include "commands/card_volume_texts.h"
#include "commands/copied_range.h"
#include "commands/disk_steps.h"
#include "commands/drive_texts.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/examined_image.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

void MainWindowBehaviour::OnRecoveryButton() {
  if (RecoveryButtonActive == 0 || TransferState.load() != StateIdle) return;
  DriveEntry drive;
  if (!SelectedDrive(*this, &drive)) return;

  ImagePath = ImagePathFromField(*this);
  bool compressed = false;
  StepResult step = CheckImageExists(ImagePath);
  if (step.ok()) step = ExamineImage(ImagePath, &compressed);
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  // The questions name the disk that is there now, and one of the computer's own disks
  // needs a second Yes.
  const DiskDescription disk = DescribeTargetDisk(drive.disk_number, drive.disk);
  // Refused before the question: a card another program holds (another run of this one
  // too), without reading it or waiting for it, and a write-protected card.
  step = CheckDiskNotHeld(drive.disk_number);
  if (step.ok()) step = CheckDiskWritable(disk);
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  const std::string question = RecoveryConfirmationText(
      RecoveryDriveName(drive.disk_number, drive.volume, disk), RecoveryCapacityText(),
      DescribeCardVolumes(Storage(), drive.disk_number, VolumesOfDisk(drive.disk_number)));
  if (!AskQuestion(*this, question, fw::kBoxIconWarning | fw::kBoxDefaultButton2) ||
      (IsInternalDisk(disk) && !AskQuestion(*this, LoadText(IDS_INTERNAL_DISK_CONFIRM)))) {
    RefreshCommandImages(*this);
    SetCommandImages(*this, BackupButtonActive, 1);
    return;
  }
  const std::vector<std::string> volumes = VolumesOfDisk(drive.disk_number);
  step = MeasureDriveAgain(drive.disk_number, measured_drive_size_, IDS_RECOVERY_FAILED);
  if (step.ok()) step = CheckImageFitsDrive();
  if (step.ok()) {
    ActiveDriveLetter = drive.volume;
    step = CheckSameDrive(ImagePath, drive.disk_number, volumes);
  }
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  // An image made with a range that left part of its card's data out is written only when
  // the user says so.
  if (PlanRecovery().ok() && CheckImageFitsPlan().ok()) {
    const std::vector<DiskArea> lacking = AreasTheImageLacks(compressed);
    if (!lacking.empty() && !AskQuestion(*this, ImageLacksQuestionText(lacking))) {
      RefreshCommandImages(*this);
      SetCommandImages(*this, BackupButtonActive, 1);
      return;
    }
  }

  // The window takes its running look but stays idle until the worker starts.
  EnterRunningLook(*this);
  VerifyEnabled = IsChecked(IDC_VERIFY) ? 1 : 0;
  step = PlanRecovery();
  // The last refusals: after them the card's volumes are let go of and its layout wiped.
  if (step.ok()) step = CheckImageFitsPlan();
  if (step.ok()) step = CheckRunningSystemDisk(drive.disk_number, IDS_RECOVERY_FAILED);
  if (step.ok()) step = ReleaseCardVolumes(drive.disk_number, volumes, IDS_RECOVERY_FAILED);
  if (step.ok()) step = OpenAndLockDisk(drive.disk_number, IDS_RECOVERY_FAILED);
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  StartTime = MillisecondClock();
  ActiveCardVolumes = volumes;
  step = StartRecovery(compressed);  // the window is busy (StateRecovery) from here
  if (!step.ok()) {
    // No worker runs: the failure is reported, and the disk and volumes let go of, through
    // the end of a failed recovery.
    OnTimer(RecoveryTimer);
    return;
  }
  SetTimer(RecoveryTimer, kPollMilliseconds);
  StartProgressStatus("Writing...", ImageCounterTotal());
  StartClip(*this, IDR_CLIP_RECOVERY);
}

}  // namespace orvane
