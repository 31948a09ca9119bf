/*
 * Checks a recovery against the state the examination and the planning leave behind, takes the
 * card's volumes, and starts the worker. The size checks read ImageSize, DriveSize and
 * ExaminedForm; CheckImageFitsPlan also needs the plan PlanRecovery made, so it comes after it. An
 * image of unknown length enters them with a least length, and ConfirmLeastLength replaces that
 * with the real one when the size checks had to read the file. ReleaseCardVolumes leaves its locks
 * in VolumeHandle and CardVolumeHandles, which have to stay held while the disk is taken. A step
 * that stops returns its text and box in a StepResult.
 */
#include "commands/recovery_steps.h"

#include <memory>

#include "commands/card_volumes.h"
#include "commands/disk_steps.h"
#include "commands/disk_use_text.h"
#include "commands/drive_texts.h"
#include "commands/start_step.h"
#include "commands/stop_reasons.h"
#include "engine/image_read_through.h"
#include "engine/transfer_geometry.h"
#include "engine/worker_support.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/drive_information.h"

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
  if (name.empty()) return volume.empty() ? FormatText(LoadText(IDS_DISK_NUMBER_NAME).c_str(), disk_number) : volume;
  const std::string identity = DiskIdentityText(disk);
  return identity.empty() ? name : name + " (" + identity + ")";
}

StepResult CheckDiskWritable(const DiskDescription& disk) {
  if (!disk.read_only) return StepOk();
  // The window is not yet in its running look when this check runs, hence `false` for window_busy;
  // the steps that come after the look is set pass `true`.
  return StepRefused(IDS_RECOVERY_FAILED, LoadText(IDS_RECOVERY_FAILED), BoxKind::Failure, false,
                     LoadText(IDS_REASON_WRITE_PROTECTED));
}

bool IsInternalDisk(const DiskDescription& disk) { return disk.kind == DiskKind::Internal; }

std::string RecoveryCapacityText() {
  if (ExaminedForm.size_known) return FormatSizeText(ImageSize.load());
  return FormatText(LoadText(IDS_CAPACITY_UNKNOWN_LENGTH).c_str(),
                    FormatSizeText(ExaminedForm.file_length).c_str(),
                    ImageFormatName(ExaminedForm.format));
}

namespace {

// An image whose length shows only once it is read, and whose least length (what the end
// of the file records) is more than `fits` bytes: read through before the card is touched,
// so that a file cut short or damaged, whose last bytes are no length, is refused as what
// it is rather than as too large. `too_large` when it is; an image found whole and short
// enough fits with the length read.
StepResult ConfirmLeastLength(uint64_t fits, bool window_busy, StepResult too_large) {
  uint64_t length = 0;
  Status why;
  switch (ReadImageThrough(ImagePath, fits, &length, &why)) {
    case ReadThrough::Longer:
      // The caller formatted this text before the read began, so it quotes the least length and no
      // figure found by reading.
      return too_large;
    case ReadThrough::NotWhole:
      return StepRefused(
          IDS_IMAGE_NOT_USABLE, LoadText(IDS_IMAGE_NOT_USABLE), BoxKind::Failure, window_busy,
          FormatText(LoadText(IDS_REASON_STREAM_NOT_WHOLE).c_str(), why.message().c_str()));
    case ReadThrough::Whole:
      break;
  }
  // Later steps now work with the real length. ExaminedForm.size_known stays false, so
  // CheckImageFitsPlan still takes its least-length branch and ImageCoverageText still reports the
  // length as one learned by reading.
  ImageSize = length;
  return StepOk();
}

}  // namespace

StepResult CheckImageFitsDrive() {
  const uint64_t image = ImageSize.load(), drive = DriveSize.load();
  // Equality passes: an image of 1,000 bytes fits a drive of 1,000. Where size_known is false this
  // compares a lower bound, so passing does not prove that the whole image fits.
  if (image <= drive) return StepOk();
  if (ExaminedForm.size_known) {
    return StepRefused(IDS_RECOVERY_TOO_LARGE, LoadText(IDS_RECOVERY_TOO_LARGE), BoxKind::Failure,
                       false, ImageAboveCardReason(image, drive));
  }
  return ConfirmLeastLength(
      drive, false,
      StepRefused(IDS_RECOVERY_TOO_LARGE, LoadText(IDS_RECOVERY_TOO_LARGE), BoxKind::Failure, false,
                  FormatText(LoadText(IDS_REASON_LEAST_ABOVE_CARD).c_str(),
                             GroupedNumber(image).c_str(), GroupedNumber(drive).c_str())));
}

// Replaces whatever plan the transfer state held, so it can be run again: PlanRecoveryRange tries
// the whole card with `true`, then calls it once more to put the default range back.
StepResult PlanRecovery(bool whole_card) {
  return PlanOperation(RecoverySize, IDS_RECOVERY_TOO_LARGE, whole_card);
}

StepResult CheckImageFitsPlan() {
  const TransferPlan plan = PlannedRecovery();
  // The casts give the formatted texts one argument type, because uint64_t is `unsigned long` on
  // some platforms and `unsigned long long` on others.
  const auto image = static_cast<unsigned long long>(ImageSize.load());
  const auto planned = static_cast<unsigned long long>(plan.planned_size);
  const auto writable = static_cast<unsigned long long>(WritableImageSize(plan));
  const auto tail = static_cast<unsigned long long>(plan.tail_size);
  // Not a size the user gave: the image's own, said in the reason under the box.
  const std::string wrong_size = LoadText(IDS_IMAGE_WRONG_SIZE);
  if (!ExaminedForm.size_known) {
    if (FitLeastLengthToPlan(ImageSize.load(), plan) == ImageFit::Fits) return StepOk();
    // The limit is now the plan's writable size, which the refusal text also quotes, and no longer
    // the drive's size. An image already read through by CheckImageFitsDrive is read again if its
    // real length does not fit the plan.
    return ConfirmLeastLength(
        WritableImageSize(plan), true,
        StepRefused(
            IDS_RECOVERY_TOO_LARGE, LoadText(IDS_RECOVERY_TOO_LARGE), BoxKind::Failure, true,
            FormatText(LoadText(IDS_REASON_LEAST_LARGER_THAN_PLAN).c_str(), image, writable)));
  }
  switch (FitImageToPlan(ImageSize.load(), plan)) {
    case ImageFit::Fits:
      return StepOk();
    case ImageFit::Empty:
      return StepRefused(IDS_IMAGE_WRONG_SIZE, wrong_size, BoxKind::Failure, true,
                         LoadText(IDS_REASON_IMAGE_EMPTY));
    case ImageFit::ShorterThanTail:
      return StepRefused(IDS_IMAGE_WRONG_SIZE, wrong_size, BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_SHORTER_THAN_TAIL).c_str(), image,
                                    tail));
    case ImageFit::NotPlannedSize:
      return StepRefused(IDS_IMAGE_WRONG_SIZE, wrong_size, BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_NOT_PLANNED_SIZE).c_str(), image,
                                    tail, planned));
    case ImageFit::LargerThanPlan:
      return StepRefused(IDS_RECOVERY_TOO_LARGE, LoadText(IDS_RECOVERY_TOO_LARGE),
                         BoxKind::Failure, true,
                         FormatText(LoadText(IDS_REASON_IMAGE_LARGER_THAN_PLAN).c_str(), image,
                                    writable));
  }
  return StepOk();
}

std::string ImageCoverageText() {
  const uint64_t image = ImageSize.load(), drive = DriveSize.load();
  // An image whose length showed only once read: what it turned out to be.
  std::string text = ExaminedForm.size_known
                         ? std::string()
                         : FormatText(LoadText(IDS_IMAGE_LENGTH_READ).c_str(),
                                      FormatSizeText(image).c_str(), GroupedNumber(image).c_str());
  // This drops just the coverage sentence; the line about a length learned by reading stays. With
  // no tail, an image of 32,000,000 bytes on a drive of 128,000,000 gets the sentence, and one of
  // 128,000,000 does not. Call it after the read: until then ImageSize may be a lower bound, which
  // the text would present as the length.
  if (TailSize.load() != 0 || image == 0 || image >= drive) return text;
  return text + (text.empty() ? "" : "\n") +
         FormatText(LoadText(IDS_IMAGE_COVERAGE).c_str(), FormatSizeText(image).c_str(),
                    FormatSizeText(drive).c_str());
}

std::string CardInUseReasons(int disk_number) {
  DiskUse use;
  // A system that does not answer gives an empty text, which CheckCardVolumesFree takes as free.
  // In ReleaseCardVolumes each listed volume must still be taken after that.
  if (!Storage().FindDiskUse(disk_number, &use).ok()) return std::string();
  std::string text = HeldByOthers(use) ? DiskUseText(use) : std::string();
  for (const MountedVolume& mounted : use.mounted) {
    std::vector<VolumeUser> users;
    if (!Storage().FindVolumeUsers(mounted.volume, &users).ok() || users.empty()) continue;
    text += (text.empty() ? "" : "\n") + BusyVolumeText(mounted, users);
  }
  return text;
}

StepResult CheckCardVolumesFree(int disk_number, int refused_id) {
  const std::string busy = CardInUseReasons(disk_number);
  if (busy.empty()) return StepOk();
  // StepRefused would lay out the same text but mark it Refused; front ends that answer with a
  // code need InUse here.
  return StepStoppedWithText(refused_id, LoadText(refused_id) + "\n\n" + busy, BoxKind::Notice,
                             true, StepFailure::InUse);
}

StepResult ReleaseCardVolumes(int disk_number, const std::vector<std::string>& volumes,
                              int refused_id, std::ostream& out, const StopRequested& stop) {
  // Starts with nothing held. A handle left from an earlier call would keep VolumeHandle set, and
  // the first volume taken below would go to the list instead.
  ReleaseHeldVolumes();
  // Every volume is judged before the first is unmounted: a card is never left half
  // released because its second volume turned out to be busy.
  const StepResult free = CheckCardVolumesFree(disk_number, refused_id);
  if (!free.ok()) return free;
  for (const std::string& name : volumes) {
    std::unique_ptr<DeviceHandle> volume;
    const bool taken = TakeCardVolume(name, &volume, out, stop);
    // Asked before `taken` is looked at, so that a wait cut short by the stop is not reported as a
    // busy volume. A volume taken in this very round is still in the local pointer and is let go
    // when that goes out of scope.
    if (stop && stop()) {
      ReleaseHeldVolumes();
      return StepOk();
    }
    if (!taken) {
      ReleaseHeldVolumes();
      return StepStopped(refused_id, BoxKind::Notice, true, StepFailure::InUse,
                         Status::Error(FormatText(LoadText(IDS_REASON_VOLUME_NOT_TAKEN).c_str(), name.c_str())));
    }
    // For volumes a, b and c, a goes to VolumeHandle, and b and c to CardVolumeHandles in that
    // order. An empty list holds nothing and still succeeds.
    if (!VolumeHandle) {
      VolumeHandle = std::move(volume);
    } else {
      CardVolumeHandles.push_back(std::move(volume));
    }
  }
  return StepOk();
}

// PreparedJob collects the image, plan and drive size from the transfer state, so the plan checked
// last must still be the one in place.
StepResult StartRecovery(bool compressed) {
  return StartPreparedOperation(OperationKind::Recovery, compressed, IDS_RECOVERY_FAILED);
}

}  // namespace orvane
