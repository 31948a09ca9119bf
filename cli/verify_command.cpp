// verify: compares an image (raw or compressed) with the disk through the recovery's
// geometry and names the first differing disk offset. Nothing is written.
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "cli/progress_line.h"
#include "cli/system_services.h"
#include "cli/verify_image.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"

namespace orvane::cli {

namespace {

// Runs `verify` on a thread of its own so that this thread can draw the progress line.
VerifyOutcome RunWithProgress(bool show, uint64_t total, std::atomic<uint64_t>& remaining,
                              const std::function<VerifyOutcome()>& verify) {
  VerifyOutcome outcome;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    outcome = verify();
    done = true;
  });
  ProgressLine progress(show, total);
  while (!done.load()) {
    progress.Update(remaining.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  progress.Clear();
  return outcome;
}

}  // namespace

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

  std::unique_ptr<DeviceHandle> handle;
  Status s = storage.OpenDisk(disk.number, &handle);
  if (!s.ok()) {
    PrintError("disk " + std::to_string(disk.number) + " cannot be opened: " + s.message());
    const StepFailure failure = FailureOfOpen(s);
    return failure == StepFailure::NoAccess || failure == StepFailure::InUse ? ExitNoAccess
                                                                             : ExitFailed;
  }
  uint8_t* scratch = VerifyBuffer.data();
  if (!scratch) {
    PrintError("no memory for the transfer buffers");
    return ExitFailed;
  }
  InstallInterruptHandler();
  const uint32_t start = MillisecondClock();
  const uint64_t size = ImageSize.load();
  DiskComparer comparer(*handle, size, TailSize.load(), GapSize.load(), scratch);
  std::atomic<uint64_t> remaining{size};
  const bool show = !options.quiet && StandardErrorIsTerminal();
  const VerifyOutcome outcome = RunWithProgress(show, size, remaining, [&] {
    return compressed ? VerifyCompressedImage(storage, options.image, comparer, remaining)
                      : VerifyRawImage(storage, options.image, comparer, remaining);
  });
  handle->Close();

  if (outcome.interrupted) {
    std::fprintf(stderr, "Interrupted: the verification was cancelled.\n");
    return ExitInterrupted;
  }
  if (!outcome.failure.ok()) {
    std::fprintf(stderr, "%s\n", FinalLine("Verify Error.", start).c_str());
    PrintError(outcome.failure.message());
    return ExitFailed;
  }
  if (outcome.differs) {
    std::fprintf(stderr, "%s\n", FinalLine("Verify Error.", start).c_str());
    std::printf("differs at disk offset %" PRIu64 " (0x%" PRIX64 ")\n", outcome.disk_offset,
                outcome.disk_offset);
    return ExitFailed;
  }
  std::fprintf(stderr, "%s\n", FinalLine("Verifying is completed.", start).c_str());
  const std::string coverage = ImageCoverageText();
  if (!coverage.empty()) std::fprintf(stderr, "%s\n", coverage.c_str());
  return ExitSuccess;
}

}  // namespace orvane::cli
