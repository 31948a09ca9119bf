// The end of a backup or recovery: after the worker's counter reached zero (FinishBackup,
// FinishRecovery), or when the user stops it (BeginCancel ... EndCancel).
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "commands/step_result.h"

namespace orvane {

struct OperationEnd {
  bool failed = false;
  // "Reading is completed.", "Read Error." (the card failed), "Image Write Error." (the
  // image file failed; "...: the image's volume is full." where it filled up),
  // "Writing is completed." or "Write Error.".
  std::string status_text;
  // On failure: 108 or 109 in a failure box, with the worker's reason in `why`; after 109
  // a line saying that the card is incomplete and must be written again before use.
  StepResult failure;
  // A success with something the user must know: a complete backup whose SHA-256 file or
  // job record could not be written beside it (the image is kept and named); and, after
  // FinishBackup, success or not, the card's volumes that could not be mounted again
  // (RemountCardVolumes). Empty otherwise.
  std::string warning;
};

// What state a failed or stopped recovery left the card in: incomplete once the worker had
// begun to change it (CardWritten), unchanged before.
std::string RecoveryCardStateText();

// The end in two halves, so that a window can show its texts and boxes in between:
// AwaitBackupEnd waits for the backup worker to end and reads TransferFailed; then, while
// ImageHandle still holds the image file's lock, it removes the SHA-256 file and the job
// record of an earlier image of that name (one that stays fails the backup, 601, and the
// new image is not named), then gives a complete image its name ImagePath (replacing a
// file of that name only now, and flushing the folder) and writes its own two, or deletes
// the partial file of a failed one, and closes the handle; it sets TransferState to
// StateFinished. A rename that fails makes the backup a failed one; a partial file that
// cannot be deleted is named in the failure's text. ImagePath itself is never deleted.
// ReleaseAfterBackup lets go of the volumes the backup held (TakeDiskForBackup), unlocks
// and closes the disk, and then gives the card back as the backup found it: a card whose
// mounts the backup let go of is mounted again (RemountCardVolumes) and not ejected, any
// other card's `volumes` are ejected safely. It returns the lines of the volumes that
// could not be mounted again (a warning, not a failure of the backup), else "".
// `out` takes the diagnostics of the safe removal.
OperationEnd AwaitBackupEnd();
std::string ReleaseAfterBackup(const std::vector<std::string>& volumes,
                               std::ostream& out = std::cout);
// The same for a recovery; the image file is kept, the card's volumes are let go first.
OperationEnd AwaitRecoveryEnd();
void ReleaseAfterRecovery(const std::vector<std::string>& volumes, std::ostream& out = std::cout);

// Both halves in one, for front ends that report afterwards.
OperationEnd FinishBackup(const std::vector<std::string>& volumes, std::ostream& out = std::cout);
OperationEnd FinishRecovery(const std::vector<std::string>& volumes,
                            std::ostream& out = std::cout);

// A start refused or declined after its first steps, before any worker ran: what the steps
// took is let go of (the volumes held, the disk), a backup's empty partial image deleted and
// the mounts it let go of mounted again, and TransferState is idle again, so that the window
// can take another command. Returns the lines that name a partial file left behind (221)
// or a volume not mounted again, else "".
std::string AbandonBackupStart();
void AbandonRecoveryStart();

// The user stops the running operation, in steps so that a window never blocks on a
// worker that may be stuck in a transfer: BeginCancel sets the counter to zero and signals
// CancelEvent (false, doing nothing, when no backup or recovery runs or one is already
// being stopped); CancelEnded tells, without blocking, whether the worker has ended;
// EndCancel, once it has, ejects the card through the disk handle, unlocks and closes disk
// and volumes, deletes a backup's partial image file (ImagePath itself is left as it was),
// mounts again the volumes a backup let go of (RemountCardVolumes) and sets StateFinished.
// It returns the text to show when the partial file could not be deleted (221, naming it)
// and the lines of the volumes that could not be mounted again, else an empty text.
// CancelPending is true from BeginCancel until EndCancel.
bool BeginCancel();
bool CancelPending();
bool CancelEnded();
std::string EndCancel();
// The three in one, waiting for the worker without time-out: for front ends whose worker
// has not started or cannot be stuck. Returns what EndCancel returns.
std::string CancelOperation();

// The final notice (110) with the time since StartTime, less the pauses (PausedTime). Only a text: the end that
// comes before it (AwaitBackupEnd, AwaitRecoveryEnd) has set StateFinished already.
std::string FinalNoticeText();

}  // namespace orvane
