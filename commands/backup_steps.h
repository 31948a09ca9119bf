// The checks and preparations of the backup command, in the order the command calls them:
//
//   CheckDiskNotHeld(n) -> ImageFileExists (ask 103 when true) -> CheckFreeSpace
//   -> CreateImageFile
//   -> [TransferState = StateBackup, running look, VerifyEnabled] -> PlanBackup
//   -> TakeDiskForBackup(n) -> StartBackup
//
// Each returns StepOk() or the text and box to show; the command stops at the first that
// does not succeed. The end of the operation is in operation_end.h.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "commands/card_volumes.h"
#include "commands/step_result.h"

namespace orvane {

bool ImageFileExists(const std::string& image_path);

// The volume that will hold the image must have more than DriveSize bytes free for the
// caller (equal is not enough), whatever the start-up mode or compression (123). A volume
// whose free space cannot be queried is left to CreateImageFile to judge.
StepResult CheckFreeSpace(const std::string& image_path);

// Creates the backup's image file under its partial name beside `image_path`
// (PartialImagePath), empty and locked for this backup, into ImageHandle, where it stays
// until the end gives it `image_path` or deletes it; a partial file that an earlier, killed
// run left there is replaced. `image_path` itself is not touched: an existing file of that
// name is replaced only when the backup has succeeded, and must be a file the backup can
// replace (114, as for a partial file that cannot be created; 600, refused, where that name
// or the partial one is a FIFO, a device or a folder). The partial file is made new as
// FileMode::CreateLocked says, never through a link left under its name. While another
// backup is writing the same image it holds the lock: 220, nothing changed.
StepResult CreateImageFile(const std::string& image_path);

// Plans the backup from CardKind, StartupMode, StartupSize and DriveSize into BackupSize,
// TailSize and GapSize: a size that is not a multiple of 512 gives 126 with the size, a
// size larger than the drive 114. `whole_card`: the
// user chose the whole card for this backup (AreasTheBackupLeavesOut, commands/copied_range.h).
StepResult PlanBackup(bool whole_card = false);

// What TakeDiskForBackup judges before it takes anything: the running system's disk and,
// where the volumes must be let go of first, whether something keeps them (or the disk)
// busy (CheckCardVolumesFree). Nothing is locked or unmounted (a dry run's check).
StepResult CheckDiskForBackup(int disk_number);

// Takes the card's disk for the backup (into DiskHandle), after CheckRunningSystemDisk(n,
// 108). Where the system refuses a disk lock while a volume is mounted, the card's mounts
// are remembered (NoteCardMounts, commands/card_remount.h) and its `volumes` let go of
// through the recovery's own step (ReleaseCardVolumes, refused with 115 and the busy
// volumes named) and held until the backup ends, whose end mounts them again
// (RemountCardVolumes); elsewhere the disk lock alone keeps them still and they are left
// as they are. Then OpenAndLockDisk(n, 108). When any of it fails the volumes are no
// longer held and are mounted again at once; a volume that cannot be is named in a line
// under the step's text. When `stop` answers true during the release, nothing is held and
// StepOk() is answered: the caller reports the stop, and its end (EndCancel) mounts them
// again.
StepResult TakeDiskForBackup(int disk_number, const std::vector<std::string>& volumes,
                             std::ostream& out = std::cout,
                             const StopRequested& stop = StopRequested());

// Starts the backup the steps above prepared in the transfer state (compressed or raw),
// through StartOperation. A thread that cannot be started is a failure (108).
StepResult StartBackup(bool compressed);

}  // namespace orvane
