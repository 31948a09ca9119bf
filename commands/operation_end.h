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
// AwaitBackupEnd waits for the backup worker to end, reads TransferFailed and sets
// TransferState to StateFinished; ReleaseAfterBackup deletes a failed backup's image file
// (only now that the worker has let go of it), unlocks and closes the disk and ejects the
// card's `volumes` safely. `out` takes the diagnostics of the safe removal.
OperationEnd AwaitBackupEnd();
void ReleaseAfterBackup(const OperationEnd& end, const std::vector<std::string>& volumes,
                        std::ostream& out = std::cout);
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
// backup's partial image file is deleted. Does nothing unless a backup or recovery runs.
void CancelOperation();

// The final notice (110) with the elapsed time since StartTime; sets StateFinished.
std::string FinalNoticeText();

}  // namespace orvane
