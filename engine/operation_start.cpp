#include "engine/operation_start.h"

#include <cstdlib>

#include "engine/examined_image.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "power/awake_hold.h"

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
  const char* awake_reason;  // what the system shows as the reason it stays awake
};

KindParts PartsOf(OperationKind kind) {
  switch (kind) {
    case OperationKind::Backup:
      return {StateBackup, &BackupSize, &BackupRemaining, &BackupThread, RawBackupWorker,
              CompressedBackupWorker, "Copying a card into an image"};
    case OperationKind::Recovery:
      return {StateRecovery, &RecoverySize, &RecoveryRemaining, &RecoveryThread,
              RawRecoveryWorker, CompressedRecoveryWorker, "Writing an image onto a card"};
    case OperationKind::Verify:
      return {StateVerify, &RecoverySize, &VerifyRemaining, &VerifyThread, RawVerifyWorker,
              CompressedVerifyWorker, "Comparing an image with a card"};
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
  ImageCheckRemaining = job.kind == OperationKind::Backup ? 0 : job.check_first;
  WipeLayoutFirst = job.kind == OperationKind::Recovery && job.wipe_layout;
}

void ResetOutcome() {
  TransferFailed = 0;
  MismatchOffset = NoMismatch;
  CardWritten = false;
  ImageProofRefused = false;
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
  void (*const worker)() = job.compressed ? parts.compressed_worker : parts.raw_worker;
  const char* const reason = parts.awake_reason;
  // The machine stays awake exactly as long as the worker runs, whatever ends it: the hold
  // is taken and let go on the worker's own thread (on Windows the state is per thread),
  // and the front end's end waits for the thread, so the hold is gone when the end is done.
  const Status started = parts.thread->Start([worker, reason] {
    const AwakeHold hold(reason);
    worker();
  });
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
