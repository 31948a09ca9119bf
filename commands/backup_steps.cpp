#include "commands/backup_steps.h"

#include <memory>

#include "commands/card_remount.h"
#include "commands/disk_steps.h"
#include "commands/job_record.h"
#include "commands/recovery_steps.h"
#include "commands/start_step.h"
#include "commands/stop_reasons.h"
#include "engine/partial_image.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

bool ImageFileExists(const std::string& image_path) {
  return !image_path.empty() && Storage().FileExists(image_path);
}

StepResult CheckFreeSpace(const std::string& image_path) {
  uint64_t free_bytes = 0;
  if (!Storage().FreeSpace(image_path, &free_bytes).ok()) return StepOk();
  if (free_bytes <= DriveSize.load()) {
    return StepRefused(IDS_INSUFFICIENT_SPACE, LoadText(IDS_INSUFFICIENT_SPACE), BoxKind::Failure,
                       false, FreeSpaceReason(free_bytes, DriveSize.load()));
  }
  return StepOk();
}

namespace {

// The existing image is given up only at the end, by a rename over it; a folder, a device, a
// FIFO or a file this process cannot open would make that rename fail after the whole copy,
// or replace what is no image. The open never waits on a FIFO (FileMode::OpenExistingRead).
Status CheckReplaceable(const std::string& image_path) {
  if (!Storage().FileExists(image_path)) return Status::Ok();
  std::unique_ptr<ByteStream> existing;
  Status s = Storage().OpenImageFile(image_path, FileMode::OpenExistingRead, &existing);
  if (s.ok()) s = existing->Close();
  return s;
}

}  // namespace

StepResult CreateImageFile(const std::string& image_path) {
  if (image_path.empty()) {
    return StepStopped(IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed,
                       Status::Error(LoadText(IDS_REASON_NO_IMAGE_NAME)));
  }
  Status s = CheckReplaceable(image_path);
  std::unique_ptr<ByteStream> partial;
  if (s.ok()) {
    s = Storage().OpenImageFile(PartialImagePath(image_path), FileMode::CreateLocked, &partial);
  }
  if (s.lock_held()) {
    return StepStopped(IDS_IMAGE_IN_USE, BoxKind::Failure, false, StepFailure::InUse, s);
  }
  if (s.not_a_file()) {
    return StepStopped(IDS_IMAGE_NAME_NOT_A_FILE, BoxKind::Failure, false, StepFailure::Refused, s);
  }
  if (!s.ok()) {
    return StepStopped(IDS_FILE_CANNOT_BE_CREATED, BoxKind::Failure, false, StepFailure::Failed, s);
  }
  ImageHandle = std::move(partial);
  return StepOk();
}

StepResult PlanBackup(bool whole_card) {
  return PlanOperation(BackupSize, IDS_FILE_CANNOT_BE_CREATED, whole_card);
}

namespace {

// Whether the system refuses the lock of disk `disk_number` while one of its volumes is
// mounted (LockRefusedWhileMounted). A disk that cannot be opened answers false: the open
// in OpenAndLockDisk then says why.
bool DiskLockWaitsForDismount(int disk_number) {
  std::unique_ptr<DeviceHandle> disk;
  if (!Storage().OpenDisk(disk_number, &disk).ok()) return false;
  const bool waits = disk->LockRefusedWhileMounted();
  disk->Close();
  return waits;
}

}  // namespace

StepResult CheckDiskForBackup(int disk_number) {
  StepResult step = CheckRunningSystemDisk(disk_number, IDS_BACKUP_FAILED);
  if (step.ok() && DiskLockWaitsForDismount(disk_number)) {
    step = CheckCardVolumesFree(disk_number, IDS_DRIVE_IN_USE);
  }
  return step;
}

StepResult TakeDiskForBackup(int disk_number, const std::vector<std::string>& volumes,
                             std::ostream& out, const StopRequested& stop) {
  ForgetCardMounts();
  StepResult step = CheckRunningSystemDisk(disk_number, IDS_BACKUP_FAILED);
  if (step.ok() && DiskLockWaitsForDismount(disk_number)) {
    // Where each volume was mounted, so that the end gives the card back as it was.
    NoteCardMounts(disk_number);
    step = ReleaseCardVolumes(disk_number, volumes, IDS_DRIVE_IN_USE, out, stop);
  }
  // A stop during the release: the caller ends the backup, which mounts the volumes again.
  if (step.ok() && stop && stop()) return step;
  if (step.ok()) step = OpenAndLockDisk(disk_number, IDS_BACKUP_FAILED);
  if (step.ok()) {
    NoteBackupDisk(disk_number);
    return step;
  }
  // No backup follows: the volumes let go of are not held for it, and mounted again.
  ReleaseHeldVolumes();
  const std::string not_mounted = RemountCardVolumes();
  if (!not_mounted.empty()) step.text += "\n\n" + not_mounted;
  return step;
}

StepResult StartBackup(bool compressed) {
  NoteBackupForm(compressed);
  return StartPreparedOperation(OperationKind::Backup, compressed, IDS_BACKUP_FAILED);
}

}  // namespace orvane
