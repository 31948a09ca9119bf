// The last step of the backup and recovery commands. Their earlier steps leave what they
// found in the transfer state one field at a time (the measured DriveSize, the plan, the
// examined image's sizes; the front end adds ImagePath and VerifyEnabled), where the window
// and the tests look at each of them; this step gathers that into the job and starts it
// through StartOperation, the one way every front end starts an operation.
#pragma once

#include "commands/step_result.h"
#include "engine/operation_start.h"

namespace orvane {

// The job of `kind` as the transfer state holds it now. Only the fields of that kind are
// taken: a backup has no image sizes, a raw recovery no compressed ones.
OperationJob PreparedJob(OperationKind kind, bool compressed);

// Starts PreparedJob(kind, compressed). A thread that cannot be started is a failure
// (`failure_id`, 108 or 109), with the operation already ended as failed (counter zero).
StepResult StartPreparedOperation(OperationKind kind, bool compressed, int failure_id);

}  // namespace orvane
