// Runs one raw backup or recovery through the engine on a named block device, as the
// window would (measure, open, lock, start the worker, wait), and prints the throughput.
//
//   loop_bench_driver backup   /dev/loopN IMAGE [--verify]
//   loop_bench_driver recovery /dev/loopN IMAGE [--verify]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/operation_start.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "storage/drive_information.h"
#include "storage/linux/linux_storage.h"

using namespace orvane;

namespace {

int Fail(const std::string& what, const Status& s) {
  std::fprintf(stderr, "loop_bench_driver: %s: %s\n", what.c_str(), s.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "backup") != 0 && std::strcmp(argv[1], "recovery") != 0)) {
    std::fprintf(stderr, "usage: %s backup|recovery DEVICE IMAGE [--verify]\n", argv[0]);
    return 2;
  }
  const bool backup = std::strcmp(argv[1], "backup") == 0;
  const bool verify = argc > 4 && std::strcmp(argv[4], "--verify") == 0;

  LinuxStorage storage;
  Status s = storage.CheckDiskAccess();
  if (!s.ok()) return Fail("disk access", s);
  int number = -1;
  s = storage.FindDiskByPath(argv[2], &number);
  if (!s.ok()) return Fail("disk", s);
  SetStorage(&storage);

  const DriveEntry entry{number, ""};
  const DriveMeasurement m = MeasureDrive(storage, &entry);
  if (m.outcome != MeasureOutcome::Measured) return Fail("measure", m.error);
  OperationJob job;
  job.kind = backup ? OperationKind::Backup : OperationKind::Recovery;
  job.verify = verify;
  job.image_path = argv[3];
  job.drive_size = m.size;
  // No gap and no tail, as MODE=ALL plans it: a backup covers the whole card, a recovery
  // writes its whole image from the card's start.
  job.card_kind = CardKindSd;
  job.startup_mode = StartupModeAll;
  job.plan.planned_size = m.size;
  if (!backup) {
    s = storage.FileLength(job.image_path, &job.image_size);
    if (!s.ok()) return Fail("image", s);
    job.plan.planned_size = job.image_size;
  }
  s = storage.OpenDisk(number, &DiskHandle);
  if (!s.ok()) return Fail("open disk", s);
  s = DiskHandle->Lock();
  if (!s.ok()) return Fail("lock disk", s);

  if (backup) {
    // The worker writes through the handle a command would have created and locked.
    s = storage.OpenImageFile(job.image_path, FileMode::CreateLocked, &ImageHandle);
    if (!s.ok()) return Fail("image", s);
  }
  const auto start = std::chrono::steady_clock::now();
  s = StartOperation(job);
  if (!s.ok()) return Fail("start worker", s);
  (backup ? BackupThread : RecoveryThread).Wait();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  DiskHandle->Unlock();
  DiskHandle.reset();
  ImageHandle.reset();
  if (TransferFailed.load()) {
    std::fprintf(stderr, "loop_bench_driver: %s failed: %s\n", argv[1], LastWorkerError().c_str());
    return 1;
  }
  const uint64_t bytes = backup ? m.size : ImageSize.load();
  std::printf("%s %llu bytes in %.3f s: %.1f MB/s\n", argv[1],
              static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1e6);
  return 0;
}
