// The recovery command (button 1009 "IMG -> CF"): the image file and its kind, every check
// that can refuse, the questions (the whole card where the default range cannot take the
// image, the user's confirmation), then the card taken from the file system, the worker
// started (it clears the layout before its first write) and the timer that watches it. A
// refusal or a No before the worker starts leaves the window idle with nothing held.
#include "commands/card_volume_texts.h"
#include "commands/copied_range.h"
#include "commands/disk_steps.h"
#include "commands/operation_end.h"
#include "commands/drive_texts.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "commands/whole_card_offer.h"
#include "engine/examined_image.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

namespace {

// A No to a question: the window as it was, the recovery available again.
void Declined(fw::Window& window) {
  RefreshCommandImages(window);
  SetCommandImages(window, BackupButtonActive, 1);
}

}  // namespace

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
  // Every refusal comes before the first question. A card another program holds (another
  // run of this one too) is refused without reading it or waiting for it.
  const std::vector<std::string> volumes = VolumesOfDisk(drive.disk_number);
  step = CheckDiskNotHeld(drive.disk_number);
  if (step.ok()) step = CheckDiskWritable(disk);
  if (step.ok()) step = MeasureDriveAgain(drive.disk_number, measured_drive_size_, IDS_RECOVERY_FAILED);
  if (step.ok()) step = CheckImageFitsDrive();
  if (step.ok()) step = CheckSameDrive(ImagePath, drive.disk_number, volumes);
  if (step.ok()) step = CheckRunningSystemDisk(drive.disk_number, IDS_RECOVERY_FAILED);
  if (step.ok()) step = CheckCardVolumesFree(drive.disk_number, IDS_RECOVERY_FAILED);
  std::string whole_card_question;
  if (step.ok()) {
    RangeOffer range = PlanRecoveryRange();
    whole_card_question = std::move(range.whole_card_question);
    // A range that cannot serve waits for the answer to the whole-card question.
    if (whole_card_question.empty()) step = range.plan;
  }
  if (!step.ok()) {
    ShowStepBox(*this, step);
    return;
  }
  // Where the default range cannot take the image, the whole card, or nothing.
  if (!whole_card_question.empty()) {
    if (!AskQuestion(*this, whole_card_question)) return Declined(*this);
    step = PlanRecovery(/*whole_card=*/true);
    if (step.ok()) step = CheckImageFitsPlan();
    if (!step.ok()) {
      ShowStepBox(*this, step);
      return;
    }
  }
  // An image made with a range that left part of its card's data out is written only when
  // the user says so; then the card's erasure is confirmed.
  const std::vector<DiskArea> lacking = AreasTheImageLacks(compressed);
  if (!lacking.empty() && !AskQuestion(*this, ImageLacksQuestionText(lacking))) {
    return Declined(*this);
  }
  const std::string question = RecoveryConfirmationText(
      RecoveryDriveName(drive.disk_number, drive.volume, disk), RecoveryCapacityText(),
      DescribeCardVolumes(Storage(), drive.disk_number, volumes));
  if (!AskQuestion(*this, question, fw::kBoxIconWarning | fw::kBoxDefaultButton2) ||
      (IsInternalDisk(disk) && !AskQuestion(*this, LoadText(IDS_INTERNAL_DISK_CONFIRM)))) {
    return Declined(*this);
  }

  // The window takes its running look but stays idle until the worker starts. After these
  // steps the card's volumes are let go of and its layout wiped.
  EnterRunningLook(*this);
  VerifyEnabled = IsChecked(IDC_VERIFY) ? 1 : 0;
  step = ReleaseCardVolumes(drive.disk_number, volumes, IDS_RECOVERY_FAILED);
  if (step.ok()) step = OpenAndLockDisk(drive.disk_number, IDS_RECOVERY_FAILED);
  if (!step.ok()) {
    AbandonRecoveryStart();
    LeaveRunningLook(*this);
    ShowStepBox(*this, step);
    return;
  }
  ActiveDriveLetter = drive.volume;
  StartTime = MillisecondClock();
  PausedTime = 0;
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
