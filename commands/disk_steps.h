// The steps that the backup and recovery commands share: refusing an image file that lies
// on the card itself, and taking the card's disk for the operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/step_result.h"

namespace orvane {

// Refuses (124, notice) an image file that lies on disk `disk_number`, whatever the
// spelling of its path: the file's volume is located by the storage system and compared
// by disk number, and by volume name (without case) with `disk_volumes`, the volumes the
// drive list shows for that disk.
StepResult CheckSameDrive(const std::string& image_path, int disk_number,
                          const std::vector<std::string>& disk_volumes);

// Measures disk `disk_number` again right before a command plans with DriveSize, so that a
// size measured earlier never plans an operation on what may be another card (a failed
// measurement leaves the previous disk's size; a card may be swapped in its reader since
// the list was made). `listed_size` is the size measured when the drive was selected, 0
// when that measurement failed. Refused, with `failure_id` (108 or 109) and a line saying
// why, when the measurement fails or finds another size. A disk another program holds is
// measured through a shared handle and left to OpenAndLockDisk to refuse. On success
// DriveSize holds the size just measured.
StepResult MeasureDriveAgain(int disk_number, uint64_t listed_size, int failure_id);

// Plans the operation from CardKind, StartupMode, StartupSize and DriveSize: P into
// `planned` (BackupSize or RecoverySize), then TailSize and GapSize. A size that is zero or
// not a multiple of 512 gives 126 with the size; one larger than the drive gives
// `too_large_id` (114 for a backup, 113 for a recovery) with a line saying why
// (PlanTooLargeReason). `whole_card` plans the whole
// card whatever StartupMode says (the user chose it for this operation).
StepResult PlanOperation(std::atomic<uint64_t>& planned, int too_large_id,
                         bool whole_card = false);

// Refuses disk `disk_number` when it holds the running system (HoldsRunningSystem, asked
// afresh: the current directory may have moved onto the card since the list was filled):
// `failure_id` (108 or 109) in a failure box with line 260 under it, nothing touched. A
// recovery asks this before it lets go of the card's volumes.
StepResult CheckRunningSystemDisk(int disk_number, int failure_id);

// Refuses disk `disk_number` at once when something besides its own mounted volumes holds
// it (HeldByOthers: a device built on it, a swap area, another program's exclusive claim,
// another run of this program included): 115 in a notice with the lines that say who
// (DriveInUseText), as a refused lock gives. Asks only what the system tells without
// waiting (FindDiskUse: sysfs, the mount table, a non-blocking exclusive open), so it comes
// before every step that reads the card or waits for it: a card another command is
// writing is refused in moments, not after that command is done.
StepResult CheckDiskNotHeld(int disk_number);

// Opens disk `disk_number` into DiskHandle and takes its exclusive lock, after
// CheckRunningSystemDisk. A disk that cannot be opened gives `failure_id` (108 for a
// backup, 109 for a recovery) in a failure box; a refused lock gives 115 in a notice, with
// a line saying who holds the disk where the system tells, and leaves DiskHandle empty.
StepResult OpenAndLockDisk(int disk_number, int failure_id);

}  // namespace orvane
