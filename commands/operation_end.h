// The end of a backup or recovery: after the worker's counter reached zero (FinishBackup,
// FinishRecovery), or when the user stops it (CancelOperation).
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "commands/step_result.h"

namespace orvane {

struct OperationEnd {
  bool failed = false;
  // "Reading is completed.", "Read Error.", "Writing is completed." or "Write Error.".
  std::string status_text;
  // On failure: 108 or 109 in a failure box, with the worker's reason in `why`.
  StepResult failure;
};

// The end in two halves, so that a window can show its texts and boxes in between:
// AwaitBackupEnd waits for the backup worker to end and reads TransferFailed; then, while
// ImageHandle still holds the image file's lock, it gives a complete image its name
// ImagePath (replacing a file of that name only now, and flushing the folder) or deletes
// the partial file of a failed one, and closes the handle; it sets TransferState to
// StateFinished. A rename that fails makes the backup a failed one; a partial file that
// cannot be deleted is named in the failure's text. ImagePath itself is never deleted.
// ReleaseAfterBackup unlocks and closes the disk and ejects the card's `volumes` safely.
// `out` takes the diagnostics of the safe removal.
OperationEnd AwaitBackupEnd();
void ReleaseAfterBackup(const std::vector<std::string>& volumes, std::ostream& out = std::cout);
// The same for a recovery; the image file is kept, the card's volumes are let go first.
OperationEnd AwaitRecoveryEnd();
void ReleaseAfterRecovery(const std::vector<std::string>& volumes, std::ostream& out = std::cout);

// Both halves in one, for front ends that report afterwards.
OperationEnd FinishBackup(const std::vector<std::string>& volumes, std::ostream& out = std::cout);
OperationEnd FinishRecovery(const std::vector<std::string>& volumes,
                            std::ostream& out = std::cout);

// The user stops the running operation: the counter is set to zero and CancelEvent
// signalled, the worker finishes its chunk and is waited for without time-out, the card
// is ejected through the disk handle, disk and volumes are unlocked and closed, and a
// backup's partial image file is deleted (ImagePath itself is left as it was). Does
// nothing unless a backup or recovery runs. Returns the text to show when the partial file
// could not be deleted (221, naming it), else an empty text.
std::string CancelOperation();

// The final notice (110) with the elapsed time since StartTime; sets StateFinished.
std::string FinalNoticeText();

}  // namespace orvane
