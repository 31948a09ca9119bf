/*
 * Checks a card's disk and takes it for a backup or recovery. Each step returns a StepResult, and
 * a refusal carries the text, box kind and failure for the caller to report. The steps work
 * together through engine state: MeasureDriveAgain sets DriveSize, PlanOperation reads it and sets
 * the planned size, TailSize and GapSize, and OpenAndLockDisk leaves the locked disk in
 * DiskHandle. Measuring must therefore come before planning.
 */
#include "commands/disk_steps.h"

#include <algorithm>
#include <cctype>

#include "commands/disk_use_text.h"
#include "commands/drive_texts.h"
#include "commands/stop_reasons.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/drive_information.h"
#include "storage/system_disks.h"

namespace orvane {

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The lengths must match first, because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for bytes above
           // 127; hence the cast.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

StepResult CheckSameDrive(const std::string& image_path, int disk_number,
                          const std::vector<std::string>& disk_volumes) {
  PathLocation location;
  // A path whose volume cannot be found lies on no listed disk; creating or opening the
  // file then decides.
  if (!Storage().LocatePath(image_path, &location).ok()) return StepOk();
  // A negative number means no disk was identified, and must not count as a match with another
  // negative number.
  bool same = location.disk_number >= 0 && location.disk_number == disk_number;
  for (const std::string& volume : disk_volumes) {
    // The volume name can still give a match when the disk number does not. An empty name proves
    // nothing and is skipped.
    if (!location.volume.empty() && SameNameIgnoringCase(location.volume, volume)) same = true;
  }
  if (same) return StepStopped(IDS_SAME_DRIVE, BoxKind::Notice, false, StepFailure::Refused);
  return StepOk();
}

StepResult MeasureDriveAgain(int disk_number, uint64_t listed_size, int failure_id) {
  DriveEntry entry;
  entry.disk_number = disk_number;
  // Shared: a disk another program holds is measured all the same and refused by the
  // command's own lock, in its place.
  const DriveMeasurement m = MeasureDrive(Storage(), &entry, /*take_lock=*/false);
  if (m.outcome != MeasureOutcome::Measured) {
    const std::string why = m.error.ok() || m.error.message().empty()
                                ? LoadText(IDS_REASON_NO_ANSWER_FROM_DISK)
                                : m.error.message();
    return StepRefused(failure_id, LoadText(failure_id), BoxKind::Failure, false,
                       FormatText(LoadText(IDS_REASON_DRIVE_NOT_MEASURED).c_str(), why.c_str()));
  }
  // Sizes are compared to the byte, and the message adds the byte counts because two different
  // cards can both read 7.46GB. A `listed_size` of 0 differs from any real size, so a drive that
  // was not measured when selected is refused here, with "-" as its earlier size.
  if (m.size != listed_size) {
    const std::string before =
        listed_size == 0 ? std::string("-")
                         : FormatSizeText(listed_size) + " (" + std::to_string(listed_size) + " bytes)";
    const std::string now = FormatSizeText(m.size) + " (" + std::to_string(m.size) + " bytes)";
    return StepRefused(failure_id, LoadText(failure_id), BoxKind::Failure, false,
                       FormatText(LoadText(IDS_REASON_DRIVE_CHANGED).c_str(), before.c_str(),
                                  now.c_str()));
  }
  DriveSize = m.size;
  return StepOk();
}

StepResult PlanOperation(std::atomic<uint64_t>& planned, int too_large_id, bool whole_card) {
  TransferPlan plan;
  const uint32_t mode = whole_card ? StartupModeAll : StartupMode.load();
  const PlanRefusal refusal =
      PlanTransfer(CardKind.load(), mode, StartupSize.load(), DriveSize.load(), &plan);
  // Stored before the refusals are looked at, so a refused size also ends up in `planned`.
  // TailSize and GapSize change only on success and otherwise keep the values of an earlier plan.
  planned = plan.planned_size;
  if (refusal == PlanRefusal::InvalidSize) {
    const std::string text = FormatText(LoadText(IDS_INVALID_SIZE).c_str(),
                                        static_cast<unsigned long long>(plan.planned_size));
    return StepStoppedWithText(IDS_INVALID_SIZE, text, BoxKind::Failure, true,
                               StepFailure::Refused);
  }
  if (refusal == PlanRefusal::LargerThanDrive) {
    return StepRefused(too_large_id, LoadText(too_large_id), BoxKind::Failure, true,
                       PlanTooLargeReason(StartupMode.load(), plan.planned_size, DriveSize.load()));
  }
  TailSize = plan.tail_size;
  GapSize = plan.gap_size;
  return StepOk();
}

StepResult CheckRunningSystemDisk(int disk_number, int failure_id) {
  if (!HoldsRunningSystem(Storage(), disk_number)) return StepOk();
  return StepRefused(failure_id, LoadText(failure_id), BoxKind::Failure, true,
                     LoadText(IDS_SYSTEM_DISK));
}

StepResult CheckDiskNotHeld(int disk_number) {
  DiskUse use;
  // When the system cannot tell who uses the disk, the step passes and leaves the decision to the
  // lock in OpenAndLockDisk.
  if (!Storage().FindDiskUse(disk_number, &use).ok() || !HeldByOthers(use)) return StepOk();
  return StepStoppedWithText(IDS_DRIVE_IN_USE, DriveInUseText(use), BoxKind::Notice, false,
                             StepFailure::InUse);
}

StepResult OpenAndLockDisk(int disk_number, int failure_id) {
  // Drops a handle kept from an earlier operation, so that each failure below leaves DiskHandle
  // empty.
  DiskHandle.reset();
  StepResult refused = CheckRunningSystemDisk(disk_number, failure_id);
  if (!refused.ok()) return refused;
  Status s = Storage().OpenDisk(disk_number, &DiskHandle);
  if (!s.ok()) {
    DiskHandle.reset();
    return StepStopped(failure_id, BoxKind::Failure, true, FailureOfOpen(s), s);
  }
  s = DiskHandle->Lock();
  if (!s.ok()) {
    // The disk is closed before FindDiskUse asks who holds it, so that this command's own handle
    // is not open during the search.
    DiskHandle->Close();
    DiskHandle.reset();
    // Missing rights stay a failure of their own; every other refused lock counts as a disk in
    // use.
    const StepFailure failure = FailureOfOpen(s) == StepFailure::NoAccess ? StepFailure::NoAccess
                                                                          : StepFailure::InUse;
    DiskUse use;
    Storage().FindDiskUse(disk_number, &use);
    return StepStoppedWithText(IDS_DRIVE_IN_USE, DriveInUseText(use), BoxKind::Notice, true,
                               failure, s);
  }
  return StepOk();
}

}  // namespace orvane
