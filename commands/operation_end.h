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

// Waits for the backup worker, reads TransferFailed, deletes a failed backup's image file
// (only once the worker has let go of it), unlocks and closes the disk, ejects the card's
// `volumes` safely, and sets TransferState to StateFinished.
// `out` takes the diagnostics of the safe removal.
OperationEnd FinishBackup(const std::vector<std::string>& volumes, std::ostream& out = std::cout);
// The same for a recovery; the image file is kept, the card's volumes are let go first.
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
