/*
 * Clears the last error and loads the full byte count before the thread starts, so that neither
 * store can overwrite what the running worker records.
 */
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

Status StartBackupWorker(bool compressed) {
  ClearWorkerError();
  BackupRemaining.store(DriveSize.load());
  return BackupThread.Start(compressed ? CompressedBackupWorker : RawBackupWorker);
}

Status StartRecoveryWorker(bool compressed) {
  ClearWorkerError();
  RecoveryRemaining.store(ImageSize.load());
  return RecoveryThread.Start(compressed ? CompressedRecoveryWorker : RawRecoveryWorker);
}

}  // namespace orvane
