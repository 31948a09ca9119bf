// The checks and preparations of the backup command, in the order the command calls them:
//
//   ImageFileExists (ask 103 when true) -> CheckFreeSpace -> CreateImageFile
//   -> [TransferState = StateBackup, running look, VerifyEnabled] -> PlanBackup
//   -> OpenAndLockDisk(n, 108) -> StartBackup
//
// Each returns StepOk() or the text and box to show; the command stops at the first that
// does not succeed. The end of the operation is in operation_end.h.
#pragma once

#include <string>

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
// replace (114, as for a partial file that cannot be created). While another backup is
// writing the same image it holds the lock: 220, nothing changed.
StepResult CreateImageFile(const std::string& image_path);

// Plans the backup from CardKind, StartupMode, StartupSize and DriveSize into BackupSize,
// TailSize and GapSize: a size that is not a multiple of 512 gives 126 with the size, a
// size larger than the drive 114. The window stays busy after either.
StepResult PlanBackup();

// Starts the backup the steps above prepared in the transfer state (compressed or raw),
// through StartOperation. A thread that cannot be started is a failure (108).
StepResult StartBackup(bool compressed);

}  // namespace orvane
