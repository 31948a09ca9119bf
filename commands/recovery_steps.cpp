#include "commands/recovery_steps.h"

#include <memory>

#include "commands/card_volumes.h"
#include "commands/disk_steps.h"
#include "commands/start_step.h"
#include "commands/drive_texts.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

StepResult CheckImageExists(const std::string& image_path) {
  if (image_path.empty() || !Storage().FileExists(image_path)) {
    return StepStopped(IDS_FILE_NOT_FOUND, BoxKind::Failure, false, StepFailure::Refused);
  }
  return StepOk();
}

DiskDescription DescribeTargetDisk(int disk_number, const DiskDescription& listed) {
  DiskDescription now;
  if (Storage().DescribeDisk(disk_number, &now).ok()) return now;
  return listed;
}

std::string RecoveryDriveName(int disk_number, const std::string& volume,
                              const DiskDescription& disk) {
  const std::string name = DiskNameText(disk);
  if (name.empty()) return volume.empty() ? "Disk " + std::to_string(disk_number) : volume;
  const std::string identity = DiskIdentityText(disk);
  return identity.empty() ? name : name + " (" + identity + ")";
}

bool IsInternalDisk(const DiskDescription& disk) { return disk.kind == DiskKind::Internal; }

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

StepResult CheckImageFitsPlan() {
  TransferPlan plan;
  plan.planned_size = RecoverySize.load();
  plan.tail_size = TailSize.load();
  plan.gap_size = GapSize.load();
  const auto image = static_cast<unsigned long long>(ImageSize.load());
  const auto planned = static_cast<unsigned long long>(plan.planned_size);
  const auto tail = static_cast<unsigned long long>(plan.tail_size);
  const std::string wrong_size = FormatText(LoadText(IDS_INVALID_SIZE).c_str(), image);
  switch (FitImageToPlan(ImageSize.load(), plan)) {
    case ImageFit::Fits:
      return StepOk();
    case ImageFit::Empty:
      return StepRefused(IDS_INVALID_SIZE, wrong_size, BoxKind::Failure, true,
                         LoadText(IDS_REASON_IMAGE_EMPTY));
    case ImageFit::ShorterThanTail:
      return StepRefused(IDS_INVALID_SIZE, wrong_size, BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_SHORTER_THAN_TAIL).c_str(), image,
                                    tail));
    case ImageFit::NotPlannedSize:
      return StepRefused(IDS_INVALID_SIZE, wrong_size, BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_NOT_PLANNED_SIZE).c_str(), image,
                                    tail, planned));
    case ImageFit::LargerThanPlan:
      return StepRefused(IDS_RECOVERY_TOO_LARGE, LoadText(IDS_RECOVERY_TOO_LARGE),
                         BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_LARGER_THAN_PLAN).c_str(), image,
                                    planned));
  }
  return StepOk();
}

std::string ImageCoverageText() {
  const uint64_t image = ImageSize.load(), drive = DriveSize.load();
  if (TailSize.load() != 0 || image == 0 || image >= drive) return std::string();
  return FormatText(LoadText(IDS_IMAGE_COVERAGE).c_str(), FormatSizeText(image).c_str(),
                    FormatSizeText(drive).c_str());
}

StepResult ReleaseCardVolumes(const std::vector<std::string>& volumes, std::ostream& out,
                              const StopRequested& stop) {
  ReleaseHeldVolumes();
  for (const std::string& name : volumes) {
    std::unique_ptr<DeviceHandle> volume;
    const bool taken = TakeCardVolume(name, &volume, out, stop);
    if (stop && stop()) {
      ReleaseHeldVolumes();
      return StepOk();
    }
    if (!taken) {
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
  return StartPreparedOperation(OperationKind::Recovery, compressed, IDS_RECOVERY_FAILED);
}

}  // namespace orvane
