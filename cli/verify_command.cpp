// verify: compares an image (raw or compressed) with the disk through the recovery's
// layout and names the first differing disk offset. Nothing is written. The comparison is
// the engine's verify worker, started as every operation starts; this front end plans and
// checks as the restore subcommand does, draws the worker's counter and reports its end.
#include <cinttypes>
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/progress_line.h"
#include "cli/subcommands.h"
#include "cli/system_services.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "commands/start_step.h"
#include "engine/examined_image.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane::cli {

int RunVerify(StorageSystem& storage, const Options& options) {
  DiskEntry disk;
  int code = ChooseDisk(storage, options.disk, &disk);
  if (code != ExitSuccess) return code;
  ApplyTransferOptions(options);

  bool compressed = false;
  StepResult step = CheckImageExists(options.image);
  if (step.ok()) step = ExamineImage(options.image, &compressed);
  if (step.ok()) step = CheckImageFitsDrive();
  if (step.ok()) step = PlanRecovery();
  // Compared through the placement a recovery would use, so only where it would be right.
  if (step.ok()) step = CheckImageFitsPlan();
  if (!step.ok()) {
    PrintStep(step);
    return ExitCodeOf(step);
  }

  // Read only: the disk is neither locked nor released from its volumes.
  Status s = storage.OpenDisk(disk.number, &DiskHandle);
  if (!s.ok()) {
    PrintError("disk " + std::to_string(disk.number) + " cannot be opened: " + s.message());
    const StepFailure failure = FailureOfOpen(s);
    return failure == StepFailure::NoAccess || failure == StepFailure::InUse ? ExitNoAccess
                                                                             : ExitFailed;
  }
  InstallInterruptHandler();
  const uint32_t start = MillisecondClock();
  ImagePath = options.image;
  // A worker that cannot start ends the verification as failed at once: reported below.
  const Status started = StartOperation(PreparedJob(OperationKind::Verify, compressed));
  const bool show = !options.quiet && StandardErrorIsTerminal();
  const bool interrupted = started.ok() && !WatchWorker(VerifyRemaining, ImageCounterTotal(), show);
  if (interrupted) CancelEvent.Set();
  VerifyThread.Wait();
  DiskHandle->Close();
  DiskHandle.reset();
  TransferState = StateFinished;

  if (interrupted) {
    std::fprintf(stderr, "Interrupted: the verification was cancelled.\n");
    return ExitInterrupted;
  }
  if (TransferFailed.load() == 1) {
    std::fprintf(stderr, "%s\n", FinalLine("Verify Error.", start).c_str());
    const uint64_t offset = MismatchOffset.load();
    if (offset != NoMismatch) {
      std::printf("differs at disk offset %" PRIu64 " (0x%" PRIX64 ")\n", offset, offset);
    } else {
      PrintError(LastWorkerError());
    }
    return ExitFailed;
  }
  std::fprintf(stderr, "%s\n", FinalLine("Verifying is completed.", start).c_str());
  const std::string coverage = ImageCoverageText();
  if (!coverage.empty()) std::fprintf(stderr, "%s\n", coverage.c_str());
  return ExitSuccess;
}

}  // namespace orvane::cli
