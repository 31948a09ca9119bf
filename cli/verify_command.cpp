// verify: compares an image (raw or compressed) with the disk through the recovery's
// layout and names the first differing disk offset. Nothing is written. The comparison is
// the engine's verify worker, started as every operation starts; this front end plans and
// checks as the restore subcommand does, says the plan, shows the worker's counter and
// reports its end.
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/progress_line.h"
#include "cli/subcommands.h"
#include "cli/system_services.h"
#include "cli/transfer_plan.h"
#include "cli/transfer_report.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "commands/start_step.h"
#include "engine/examined_image.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

int Verify(StorageSystem& storage, const Options& options) {
  DiskEntry disk;
  int code = ChooseDisk(storage, options.disk, &disk);
  if (code != ExitSuccess) return code;
  ApplyTransferOptions(options);
  ImagePath = options.image;  // the checks may read the image through

  bool compressed = false;
  StepResult step = CheckImageExists(options.image);
  if (step.ok()) step = ExamineImage(options.image, &compressed);
  if (step.ok()) step = CheckImageFitsDrive();
  if (step.ok()) step = PlanRecovery();
  // Compared through the placement a recovery would use, so only where it would be right.
  if (step.ok()) step = CheckImageFitsPlan();
  if (!step.ok()) {
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }
  TransferPlanFacts plan;
  code = SayPlan(PlanOfImageTransfer(PlannedOperation::Verify, disk, options, compressed, &plan),
                 plan, options);
  if (code != ExitSuccess) return code;

  // Read only: the disk is neither locked nor released from its volumes.
  Status s = storage.OpenDisk(disk.number, &DiskHandle);
  if (!s.ok()) {
    PrintError(FormatText(LoadText(IDS_DISK_CANNOT_BE_OPENED).c_str(), disk.number,
                          s.message().c_str()));
    const StepFailure failure = FailureOfOpen(s);
    return failure == StepFailure::NoAccess || failure == StepFailure::InUse ? ExitNoAccess
                                                                             : ExitRefused;
  }
  InstallInterruptHandler();
  const uint32_t start = MillisecondClock();
  // A worker that cannot start ends the verification as failed at once: reported below.
  const Status started = StartOperation(PreparedJob(OperationKind::Verify, compressed));
  const ProgressView view = ProgressViewOf(options);
  const uint64_t total = ImageCounterTotal();
  const bool interrupted = started.ok() && !WatchWorker(VerifyRemaining, VerifyThread, total, view);
  if (interrupted) CancelEvent.Set();
  VerifyThread.Wait();
  DiskHandle->Close();
  DiskHandle.reset();
  TransferState = StateFinished;

  if (interrupted) {
    PrintNotice(LoadText(IDS_INTERRUPTED_VERIFY));
    return ExitInterrupted;
  }
  if (TransferFailed.load() == 1) {
    std::fprintf(stderr, "%s\n", FinalLine("Verify Error.", start).c_str());
    const uint64_t offset = MismatchOffset.load();
    if (offset != NoMismatch) {
      NoteFirstDifference(offset);
      const std::string differs = FormatText(LoadText(IDS_DIFFERS_AT).c_str(),
                                             static_cast<unsigned long long>(offset),
                                             static_cast<unsigned long long>(offset));
      NoteMessage(differs);
      // On standard output for a script, unless that holds JSON alone.
      std::FILE* out = JsonOutput() ? stderr : stdout;
      std::fprintf(out, "%s\n", differs.c_str());
      std::fflush(out);
    } else {
      PrintError(LastWorkerError());
    }
    // An image found not to be its recorded one before the comparison began is refused.
    return ImageProofRefused.load() ? ExitRefused : ExitFailed;
  }
  ShowAllDone(view, "verify", total);
  if (options.quiet) return ExitSuccess;  // a quiet command says nothing of a success
  std::fprintf(stderr, "%s\n", FinalLine("Verifying is completed.", start).c_str());
  const std::string coverage = ImageCoverageText();
  if (!coverage.empty()) std::fprintf(stderr, "%s\n", coverage.c_str());
  return ExitSuccess;
}

}  // namespace

int RunVerify(StorageSystem& storage, const Options& options) {
  BeginTransferReport(options);
  return EndTransferReport(Verify(storage, options));
}

}  // namespace orvane::cli
