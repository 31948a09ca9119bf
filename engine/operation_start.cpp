#include "engine/operation_start.h"

#include <cstdlib>

#include "engine/examined_image.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

namespace {

// The transfer state and the workers of one kind of operation.
struct KindParts {
  uint8_t state;
  std::atomic<uint64_t>* planned;  // BackupSize or RecoverySize
  std::atomic<uint64_t>* counter;
  WorkerThread* thread;
  void (*raw_worker)();
  void (*compressed_worker)();
};

KindParts PartsOf(OperationKind kind) {
  switch (kind) {
    case OperationKind::Backup:
      return {StateBackup, &BackupSize, &BackupRemaining, &BackupThread, RawBackupWorker,
              CompressedBackupWorker};
    case OperationKind::Recovery:
      return {StateRecovery, &RecoverySize, &RecoveryRemaining, &RecoveryThread,
              RawRecoveryWorker, CompressedRecoveryWorker};
    case OperationKind::Verify:
      return {StateVerify, &RecoverySize, &VerifyRemaining, &VerifyThread, RawVerifyWorker,
              CompressedVerifyWorker};
  }
  std::abort();  // every kind has its parts above
}

void StoreJob(const OperationJob& job, const KindParts& parts) {
  TransferState = parts.state;
  ImagePath = job.image_path;
  VerifyEnabled = job.verify ? 1 : 0;
  DriveSize = job.drive_size;
  BackupSize = 0;
  RecoverySize = 0;
  parts.planned->store(job.plan.planned_size);
  TailSize = job.plan.tail_size;
  GapSize = job.plan.gap_size;
  ImageSize = job.image_size;
  CompressedSize = job.compressed_size;
  CompressedOffset = job.compressed_offset;
  ExaminedForm = job.form;
  if (job.compressed && job.form.format == ImageFormat::Raw) ExaminedForm.format = ImageFormat::Zip;
  CardKind = job.card_kind;
  StartupMode = job.startup_mode;
  StartupSize = job.startup_size;
}

void ResetOutcome() {
  TransferFailed = 0;
  MismatchOffset = NoMismatch;
  CancelEvent.Reset();
  LastPercent = 0;
  ImageDigest.clear();
  ClearWorkerError();
}

}  // namespace

uint64_t CounterTotal(const OperationJob& job) {
  if (job.kind == OperationKind::Backup) return job.drive_size;
  return ImageCounterTotal(job.image_size, job.form);
}

Status StartOperation(const OperationJob& job) {
  const KindParts parts = PartsOf(job.kind);
  ResetOutcome();
  StoreJob(job, parts);
  parts.counter->store(CounterTotal(job));
  const Status started =
      parts.thread->Start(job.compressed ? parts.compressed_worker : parts.raw_worker);
  if (!started.ok()) {
    // No worker will ever count the loaded counter down: the operation is over, in the
    // order a failing worker ends it.
    RecordWorkerError(started);
    TransferFailed = 1;
    parts.counter->store(0);
  }
  return started;
}

}  // namespace orvane
