// The backup and restore subcommands: the checks and preparations of the window's two
// commands, in the order of a script (every refusal before the first write), the plan said
// before the question, then the worker, watched until its counter reaches zero or the user
// interrupts. A dry run stops after the plan, with nothing created, locked or unmounted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "cli/cli_support.h"
#include "cli/progress_line.h"
#include "cli/subcommands.h"
#include "cli/system_services.h"
#include "cli/transfer_plan.h"
#include "cli/transfer_report.h"
#include "commands/backup_steps.h"
#include "commands/card_volume_texts.h"
#include "commands/copied_range.h"
#include "commands/disk_steps.h"
#include "commands/drive_texts.h"
#include "commands/operation_end.h"
#include "commands/progress_text.h"
#include "commands/recovery_steps.h"
#include "engine/examined_image.h"
#include "engine/partial_image.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

// Stops an operation whose worker has not started or has already ended; says so when a
// partial image file had to be left behind.
void Cancel() {
  const std::string left = CancelOperation();
  if (!left.empty()) PrintError(left);
}

// Quits at once, leaving the worker stuck in its transfer to the system, which lets go of
// the card when the process ends. A backup's partial image goes first.
[[noreturn]] void QuitWithoutWaiting(bool recovery) {
  if (!recovery) Storage().DeleteFile(PartialImagePath(ImagePath));
  std::fprintf(stderr, "%s\n", LoadText(IDS_QUIT_WITHOUT_WAITING).c_str());
  if (recovery) std::fprintf(stderr, "%s\n", RecoveryCardStateText().c_str());
  NoteMessage(LoadText(IDS_QUIT_WITHOUT_WAITING));
  EndTransferReport(ExitInterrupted);
  std::fflush(nullptr);
  std::_Exit(ExitInterrupted);  // no destructors: they would wait for the worker
}

// The user interrupted: the worker is told to stop, and the user told at once that the
// program waits for the card, which may be stuck in a transfer for long or for good. A
// second interrupt quits without waiting.
int Interrupted(bool recovery) {
  BeginCancel();
  std::fprintf(stderr, "%s\n", LoadText(IDS_CANCELLING_WAIT_FOR_CARD).c_str());
  std::fflush(stderr);
  while (!CancelEnded()) {
    if (InterruptCount() > 1) QuitWithoutWaiting(recovery);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string left = EndCancel();
  PrintNotice(LoadText(IDS_INTERRUPTED_CANCELLED));
  if (!left.empty()) PrintError(left);
  if (recovery) std::fprintf(stderr, "%s\n", RecoveryCardStateText().c_str());
  return ExitInterrupted;
}

// Ctrl-C before anything was written: the command ends at once and says so.
bool InterruptedBeforeWriting() {
  if (!InterruptRequested()) return false;
  PrintNotice(LoadText(IDS_INTERRUPTED_NOTHING_WRITTEN));
  return true;
}

// The end: what the card's safe removal said (`removal`), the final line, then what went
// wrong or what part of the card was copied (`range`; in English, `english_range`, the JSON
// result's) and, after a recovery, `coverage`: how much of the card a short image covered.
// A quiet command says nothing of a success, but for a warning.
int ReportEnd(const OperationEnd& end, const Options& options, const std::string& removal,
              const std::string& range, const std::string& english_range,
              const std::string& coverage = std::string()) {
  if (!end.failed) NoteRange(english_range);
  const bool quiet_success = !end.failed && options.quiet;
  if (!quiet_success) {
    std::fputs(removal.c_str(), stderr);
    std::fprintf(stderr, "%s\n", FinalLine(end.status_text, StartTime.load()).c_str());
  }
  if (!end.failed) {
    if (!quiet_success) std::fprintf(stderr, "%s\n", range.c_str());
    if (!quiet_success && !coverage.empty()) std::fprintf(stderr, "%s\n", coverage.c_str());
    if (!end.warning.empty()) std::fprintf(stderr, "Warning: %s\n", end.warning.c_str());
    return ExitSuccess;
  }
  PrintStep(end.failure);
  // A volume not mounted again is said after a failed backup too.
  if (!end.warning.empty()) std::fprintf(stderr, "Warning: %s\n", end.warning.c_str());
  // A recovery that failed before it touched the card was refused (3).
  return end.failure.failure == StepFailure::Refused ? ExitRefused : ExitFailed;
}

// The end of a dry run: everything was checked and the plan said; nothing was touched.
int EndDryRun() {
  std::fprintf(stderr, "%s\n", LoadText(IDS_DRY_RUN_DONE).c_str());
  return ExitSuccess;
}

// What backup and restore do first: Ctrl-C is heard from here on (before anything is written
// it ends the command with nothing written), the disk is chosen (by a name that cannot
// drift when nobody is asked; one another program holds is refused before it is read) and
// the options and the image path stored. Returns the exit code when no disk can be chosen.
int BeginTransfer(StorageSystem& storage, const Options& options, DiskEntry* disk) {
  InstallInterruptHandler();
  int code = CheckDiskNameStays(storage, options, options.disk);
  if (code == ExitSuccess) code = ChooseDisk(storage, options.disk, disk);
  if (code != ExitSuccess) return code;
  ApplyTransferOptions(options);
  ImagePath = options.image;
  return ExitSuccess;
}

int Backup(StorageSystem& storage, const Options& options) {
  DiskEntry disk;
  int code = BeginTransfer(storage, options, &disk);
  if (code != ExitSuccess) return code;

  // Every check that can refuse the backup, before the plan is said and the question asked.
  StepResult step = CheckSameDrive(ImagePath, disk.number, disk.volumes);
  if (step.ok()) step = CheckFreeSpace(ImagePath);
  if (step.ok()) step = PlanBackup();
  // Data of the card that the default range would leave out is left out only by choice.
  if (step.ok() && !options.default_range) {
    const std::vector<DiskArea> left_out = AreasTheBackupLeavesOut(disk.number);
    if (!left_out.empty()) step = RangeLeavesOutRefusal(left_out);
  }
  // The real run judges the disk as it takes it, once it has created the image file; a dry
  // run creates and takes nothing.
  if (step.ok() && options.dry_run) step = CheckDiskForBackup(disk.number);
  if (!step.ok()) {
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }
  VerifyEnabled = options.verify ? 1 : 0;
  TransferPlanFacts plan;
  code = SayPlan(PlanOfBackup(disk, options, options.compress, &plan), plan, options);
  if (code != ExitSuccess) return code;

  if (ImageFileExists(ImagePath)) {
    const Answer answer = Question(LoadText(IDS_OVERWRITE_QUESTION), options);
    if (InterruptedBeforeWriting()) return ExitInterrupted;
    switch (answer) {
      case Answer::Yes:
        if (options.dry_run) {
          std::fprintf(stderr, "%s\n",
                       FormatText(LoadText(IDS_DRY_RUN_IMAGE_EXISTS).c_str(), ImagePath.c_str())
                           .c_str());
        }
        break;
      case Answer::No:
        return ExitRefused;
      case Answer::NotAsked:
        std::fprintf(stderr, "%s\n", LoadText(IDS_OVERWRITE_QUESTION).c_str());
        PrintError(FormatText(LoadText(IDS_GIVE_YES_TO_OVERWRITE).c_str(), ImagePath.c_str()));
        return ExitRefused;
    }
  }
  if (options.dry_run) return EndDryRun();
  if (InterruptedBeforeWriting()) return ExitInterrupted;
  // Another backup writing the same image holds its partial file: refused (4, in use)
  // before anything is written.
  if (!(step = CreateImageFile(ImagePath)).ok()) {
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }

  TransferState = StateBackup;
  StartTime = MillisecondClock();
  // A mounted card's volumes are let go of first where the system needs it; a busy one
  // stops the backup (4, in use) with nothing unmounted.
  step = TakeDiskForBackup(disk.number, disk.volumes, std::cerr, InterruptRequested);
  if (step.ok() && !InterruptRequested()) step = StartBackup(options.compress);
  if (!step.ok() || InterruptRequested()) {
    if (!step.ok()) PrintStep(step);
    Cancel();  // lets go of the volumes and the disk and deletes the empty partial image file
    if (step.ok() && InterruptedBeforeWriting()) return ExitInterrupted;
    return ExitCodeBeforeWriting(step);
  }
  const ProgressView view = ProgressViewOf(options);
  if (!WatchWorker(BackupRemaining, BackupThread, DriveSize.load(), view)) return Interrupted(false);
  std::ostringstream removal;  // said with the end
  const OperationEnd end = FinishBackup(disk.volumes, removal);
  if (!end.failed) ShowAllDone(view, "read", DriveSize.load());
  // The image's proof, for the technician's notes (also in IMAGE.sha256 beside it); with
  // JSON it is the result's, and standard output holds JSON alone.
  if (!ImageDigest.empty() && Storage().FileExists(ImagePath)) {
    NoteDigest(ImageDigest);
    std::FILE* out = JsonOutput() ? stderr : stdout;
    std::fprintf(out, "SHA-256: %s\n", ImageDigest.c_str());
    std::fflush(out);
  }
  return ReportEnd(end, options, removal.str(),
                   FormatText(LoadText(IDS_COPIED_RANGE).c_str(), BackupRangeText().c_str()),
                   BackupRangeText(Language::English));
}

int Restore(StorageSystem& storage, const Options& options) {
  DiskEntry disk;
  int code = BeginTransfer(storage, options, &disk);
  if (code != ExitSuccess) return code;

  // Every check that can refuse the recovery, before the question and before anything
  // touches the card.
  bool compressed = false;
  StepResult step = CheckImageExists(ImagePath);
  if (step.ok()) step = ExamineImage(ImagePath, &compressed);
  if (step.ok()) step = CheckImageFitsDrive();
  if (step.ok()) step = CheckSameDrive(ImagePath, disk.number, disk.volumes);
  if (step.ok()) step = PlanRecovery();
  if (step.ok()) step = CheckImageFitsPlan();
  if (step.ok() && !options.default_range) {
    const std::vector<DiskArea> lacking = AreasTheImageLacks(compressed);
    if (!lacking.empty()) step = ImageLacksRefusal(lacking);
  }
  // The real run judges the disk after the question, as it lets go of the volumes; a dry
  // run asks and releases nothing.
  if (step.ok() && options.dry_run) step = CheckRunningSystemDisk(disk.number, IDS_RECOVERY_FAILED);
  if (step.ok() && options.dry_run) step = CheckCardVolumesFree(disk.number, IDS_RECOVERY_FAILED);
  if (!step.ok()) {
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }

  const DiskDescription target = DescribeTargetDisk(disk.number, disk.description);
  // A write-protected card is refused before the question (3, nothing written).
  if (!(step = CheckDiskWritable(target)).ok()) {
    PrintStep(step);
    return ExitCodeOf(step);
  }
  const std::string drive_name = RecoveryDriveName(
      disk.number, disk.volumes.empty() ? std::string() : disk.volumes.front(), target);
  // One of the computer's own disks is written only when the command line says so in words
  // of its own: a --yes given for a card must not reach the computer's data disk.
  if (IsInternalDisk(target) && !options.internal_ok) {
    PrintError(FormatText(LoadText(IDS_INTERNAL_DISK_REFUSED).c_str(), drive_name.c_str()));
    return ExitRefused;
  }
  VerifyEnabled = options.verify ? 1 : 0;
  TransferPlanFacts plan;
  code = SayPlan(PlanOfImageTransfer(PlannedOperation::Restore, disk, options, compressed, &plan),
                 plan, options);
  if (code != ExitSuccess) return code;
  const std::string question = RecoveryConfirmationText(
      drive_name, RecoveryCapacityText(), DescribeCardVolumes(storage, disk.number, disk.volumes));
  if (!options.quiet || !options.yes) std::fprintf(stderr, "%s\n", DiskSummary(disk).c_str());
  const Answer answer = Question(question, options);
  if (InterruptedBeforeWriting()) return ExitInterrupted;
  switch (answer) {
    case Answer::Yes:
      break;
    case Answer::No:
      return ExitRefused;
    case Answer::NotAsked:
      std::fprintf(stderr, "%s\n", question.c_str());
      PrintError(LoadText(IDS_GIVE_YES_TO_WRITE));
      return ExitRefused;
  }
  if (options.dry_run) return EndDryRun();

  step = CheckRunningSystemDisk(disk.number, IDS_RECOVERY_FAILED);
  if (step.ok()) {
    step = ReleaseCardVolumes(disk.number, disk.volumes, IDS_RECOVERY_FAILED, std::cerr,
                              InterruptRequested);
  }
  if (step.ok() && !InterruptRequested()) step = OpenAndLockDisk(disk.number, IDS_RECOVERY_FAILED);
  if (!step.ok() || InterruptRequested()) {
    TransferState = StateRecovery;
    Cancel();  // lets go of the volumes and the disk
    if (InterruptedBeforeWriting()) return ExitInterrupted;
    PrintStep(step);
    return ExitCodeBeforeWriting(step);
  }
  StartTime = MillisecondClock();
  if (!(step = StartRecovery(compressed)).ok()) {
    PrintStep(step);
    Cancel();
    return ExitFailed;  // the card's layout is wiped already
  }
  const ProgressView view = ProgressViewOf(options);
  const uint64_t total = ImageCounterTotal();
  if (!WatchWorker(RecoveryRemaining, RecoveryThread, total, view)) return Interrupted(true);
  std::ostringstream removal;  // said with the end
  const OperationEnd end = FinishRecovery(disk.volumes, removal);
  if (!end.failed) ShowAllDone(view, "write", total);
  return ReportEnd(end, options, removal.str(),
                   FormatText(LoadText(IDS_WRITTEN_RANGE).c_str(), RecoveryRangeText().c_str()),
                   RecoveryRangeText(Language::English),
                   end.failed ? std::string() : ImageCoverageText());
}

}  // namespace

int RunBackup(StorageSystem& storage, const Options& options) {
  BeginTransferReport(options);
  return EndTransferReport(Backup(storage, options));
}

int RunRestore(StorageSystem& storage, const Options& options) {
  BeginTransferReport(options);
  return EndTransferReport(Restore(storage, options));
}

}  // namespace orvane::cli
