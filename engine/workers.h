// The four worker routines. A worker takes all its input from the transfer state, counts
// its counter down to zero and marks failure in TransferFailed; it never touches the
// window. Only StartOperation (engine/operation_start.h) starts them.
#pragma once

namespace orvane {

void RawBackupWorker();
void RawRecoveryWorker();
void CompressedBackupWorker();
void CompressedRecoveryWorker();

}  // namespace orvane
