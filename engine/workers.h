// The worker routines. A worker takes all its input from the transfer state, counts
// its counter down to zero and marks failure in TransferFailed; it never touches the
// window. Only StartOperation (engine/operation_start.h) starts them.
#pragma once

namespace orvane {

void RawBackupWorker();
void RawRecoveryWorker();
void CompressedBackupWorker();
void CompressedRecoveryWorker();
// The verification: the image read as its recovery would read it and compared with the
// card through the same layout; nothing is written. At the first difference it stores the
// differing disk offset in MismatchOffset before it marks itself failed.
void RawVerifyWorker();
void CompressedVerifyWorker();

}  // namespace orvane
