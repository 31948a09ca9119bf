#include "commands/recovery_steps.h"

#include <memory>

#include "commands/card_volumes.h"
#include "commands/disk_steps.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "resources/strings/string_table.h"

namespace orvane {

StepResult CheckImageExists(const std::string& image_path) {
  if (image_path.empty() || !Storage().FileExists(image_path)) {
    return StepStopped(IDS_FILE_NOT_FOUND, BoxKind::Failure, false, StepFailure::Refused);
  }
  return StepOk();
}

std::string RecoveryDriveName(const std::string& volume) {
  return volume.empty() ? "Unkown" : volume;
}

std::string RecoveryQuestionText(const std::string& drive_name, const std::string& capacity) {
  return FormatText(LoadText(IDS_RECOVERY_CONFIRM).c_str(), drive_name.c_str(), capacity.c_str());
}

StepResult CheckImageFitsDrive() {
  if (ImageSize.load() > DriveSize.load()) {
    return StepStopped(IDS_RECOVERY_TOO_LARGE, BoxKind::Failure, false, StepFailure::Refused);
  }
  return StepOk();
}

StepResult PlanRecovery() { return PlanOperation(RecoverySize, IDS_RECOVERY_TOO_LARGE); }

StepResult ReleaseCardVolumes(const std::vector<std::string>& volumes, std::ostream& out) {
  ReleaseHeldVolumes();
  for (const std::string& name : volumes) {
    std::unique_ptr<DeviceHandle> volume;
    if (!TakeCardVolume(name, &volume, out)) {
      ReleaseHeldVolumes();
      return StepStopped(IDS_RECOVERY_FAILED, BoxKind::Notice, true, StepFailure::InUse,
                         Status::Error("volume " + name + " cannot be locked and dismounted"));
    }
    if (!VolumeHandle) {
      VolumeHandle = std::move(volume);
    } else {
      CardVolumeHandles.push_back(std::move(volume));
    }
  }
  return StepOk();
}

void PrepareDiskForWriting() {
  if (!DiskHandle) return;
  DiskHandle->DeleteDriveLayout();
  DiskCacheInformation cache;
  if (DiskHandle->GetCacheInformation(&cache).ok()) {
    cache.write_cache_enabled = false;
    DiskHandle->SetCacheInformation(cache);
  }
}

StepResult StartRecovery(bool compressed) {
  TransferFailed = 0;
  CancelEvent.Reset();
  LastPercent = 0;
  Status s = StartRecoveryWorker(compressed);
  if (!s.ok()) {
    // No worker will ever count the preloaded counter down: the operation is over.
    RecordWorkerError(s);
    TransferFailed = 1;
    RecoveryRemaining = 0;
    return StepStopped(IDS_RECOVERY_FAILED, BoxKind::Failure, true, StepFailure::Failed, s);
  }
  return StepOk();
}

}  // namespace orvane
