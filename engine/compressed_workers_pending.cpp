// Placeholder until the compressed workers land: any compressed operation fails cleanly.
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

void CompressedBackupWorker() {
  MarkFailed(BackupRemaining, Status::Error("compressed images are not available in this build"));
}

void CompressedRecoveryWorker() {
  MarkFailed(RecoveryRemaining,
             Status::Error("compressed images are not available in this build"));
}

}  // namespace orvane
