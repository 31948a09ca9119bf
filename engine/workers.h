// The four worker routines and their start. A worker takes all its input from the transfer
// state, counts its counter down to zero and marks failure in TransferFailed; it never
// touches the window.
#pragma once

#include "stream/status.h"

namespace orvane {

void RawBackupWorker();
void RawRecoveryWorker();
void CompressedBackupWorker();
void CompressedRecoveryWorker();

// Starts the backup worker on BackupThread (compressed or raw). The counter is loaded with
// DriveSize before the thread exists, so a poll can never see the value of an earlier
// operation. A thread that cannot be started is returned as a failure.
Status StartBackupWorker(bool compressed);
// The same for a recovery: RecoveryRemaining = ImageSize, then RecoveryThread.
Status StartRecoveryWorker(bool compressed);

}  // namespace orvane
