// The backup command (button 1000 "CF -> IMG"): every check that can refuse, then the
// questions, then the image file, the plan, the card's disk and the worker, and the timer
// that watches it. A refusal or a No before the worker starts leaves the window idle, with
// nothing made and nothing held.
#include "commands/backup_steps.h"
#include "commands/card_volume_texts.h"
#include "commands/disk_steps.h"
#include "commands/operation_end.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "commands/whole_card_offer.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/control_states.h"
#include "ui/main_window_behaviour.h"

namespace orvane {

namespace {

// Back to the idle window after a start that did not happen, with the box that says why
// (none after a No) and a line naming a partial file that could not be deleted.
void AbandonStart(fw::Window& window, const StepResult& step) {
  const bool running_look = TransferState.load() == StateBackup;
  const std::string left = AbandonBackupStart();
  if (running_look) {
    LeaveRunningLook(window);
  } else {
    RefreshCommandImages(window);
    SetCommandImages(window, 1, RecoveryButtonActive);
  }
  if (step.ok() && left.empty()) return;
  StepResult shown = step;
  if (!left.empty()) {
    shown.text += (shown.text.empty() ? "" : "\n\n") + left;
    if (shown.box == BoxKind::None) shown.box = BoxKind::Failure;
  }
  ShowStepBox(window, shown);
}

}  // namespace

void MainWindowBehaviour::OnBackupButton() {
  if (BackupButtonActive == 0) return;
  if (TransferState.load() != StateIdle) return;
  if (RefreshCommandImages(*this) == 0) return;
  DriveEntry drive;
  if (!SelectedDrive(*this, &drive)) return;

  // A card another program holds (another run of this one too) is refused before anything
  // reads it or waits for it.
  StepResult step = CheckDiskNotHeld(drive.disk_number);
  // Then everything else that can refuse, before the user is asked anything. An image
  // written onto the card being read would change the card under the copy and could fill
  // it; a size measured earlier may belong to another card.
  ImagePath = ImagePathFromField(*this);
  const std::vector<std::string> volumes = VolumesOfDisk(drive.disk_number);
  if (step.ok()) step = CheckSameDrive(ImagePath, drive.disk_number, volumes);
  if (step.ok()) step = MeasureDriveAgain(drive.disk_number, measured_drive_size_, IDS_BACKUP_FAILED);
  if (step.ok()) step = CheckFreeSpace(ImagePath);
  if (step.ok()) step = CheckDiskForBackup(drive.disk_number);
  std::string whole_card_question;
  if (step.ok()) {
    RangeOffer range = PlanBackupRange(drive.disk_number);
    whole_card_question = std::move(range.whole_card_question);
    // A range that cannot serve waits for the answer to the whole-card question.
    if (whole_card_question.empty()) step = range.plan;
  }
  // The partial image file is made (its name reserved for this backup) before the
  // questions, so that a name that cannot take an image is refused before them.
  const bool image_exists = step.ok() && ImageFileExists(ImagePath);
  if (step.ok()) step = CreateImageFile(ImagePath);
  if (!step.ok()) {
    AbandonStart(*this, step);
    return;
  }
  // A mounted card is unmounted for the copy and mounted again afterwards: the user says so.
  const std::string mounted = MountedCardBackupQuestion(
      RecoveryDriveName(drive.disk_number, drive.volume, drive.disk),
      DescribeCardVolumes(Storage(), drive.disk_number, volumes));
  if ((image_exists && !AskQuestion(*this, LoadText(IDS_OVERWRITE_QUESTION))) ||
      (!whole_card_question.empty() && !AskQuestion(*this, whole_card_question)) ||
      (!mounted.empty() && !AskQuestion(*this, mounted))) {
    AbandonStart(*this, StepOk());
    return;
  }
  if (!whole_card_question.empty()) step = PlanBackup(/*whole_card=*/true);
  if (!step.ok()) {
    AbandonStart(*this, step);
    return;
  }

  // From here on the window is busy until the worker has started or the start is undone.
  TransferState = StateBackup;
  EnterRunningLook(*this);
  VerifyEnabled = IsChecked(IDC_VERIFY) ? 1 : 0;
  StartTime = MillisecondClock();
  PausedTime = 0;
  step = TakeDiskForBackup(drive.disk_number, volumes);
  if (!step.ok()) {
    AbandonStart(*this, step);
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
