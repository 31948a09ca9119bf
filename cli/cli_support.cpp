/*
 * Takes a subcommand from the operand it was given to a measured disk, and turns outcomes into
 * messages, answers and exit codes. Errors go to standard error and are also handed to
 * NoteMessage. ChooseDisk first checks whether something else holds the disk, then resolves and
 * measures it and leaves its capacity in the global DriveSize; ApplyTransferOptions fills the card
 * kind and start-up globals beside it. Question settles the JSON and dry-run cases itself and
 * leaves the rest to Ask.
 */
#include "cli/cli_support.h"

#include <cstdio>

#include "cli/system_services.h"
#include "cli/transfer_report.h"
#include "commands/disk_steps.h"
#include "commands/disk_use_text.h"
#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/system_disks.h"

namespace orvane::cli {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "orvane-cli: %s\n", text.c_str());
  NoteMessage(text);
}

void PrintStep(const StepResult& step) {
  // The text holds the system's reason already, as the window's box shows it.
  std::fprintf(stderr, "%s: %s\n", BoxCaption(step.box), step.text.c_str());
  NoteMessage(step.text);
}

// NoAccess and InUse share code 4, and Failed leaves the switch for the general failure code 1.
int ExitCodeOf(const StepResult& step) {
  switch (step.failure) {
    case StepFailure::None:
      return ExitSuccess;
    case StepFailure::Refused:
      return ExitRefused;
    case StepFailure::NoAccess:
    case StepFailure::InUse:
      return ExitNoAccess;
    case StepFailure::Failed:
      break;
  }
  return ExitFailed;
}

int ExitCodeBeforeWriting(const StepResult& step) {
  const int code = ExitCodeOf(step);
  // Only code 1 changes: a Failed step gives 3 here, while 0, 3 and 4 pass through.
  return code == ExitFailed ? ExitRefused : code;
}

int ChooseDisk(StorageSystem& storage, const std::string& operand, DiskEntry* disk) {
  // A card that another program holds, another run of this one too, is refused before
  // anything reads it: a read or a probe of a card being written waits behind its writes.
  int number = -1;
  std::string why;
  // A path that cannot be looked up is not reported here, because FindNamedDisk below resolves the
  // operand again and prints the reason. A number above the highest listed disk leaves -1 and
  // skips the check. So does a disk of the running system, which gets the resolution's own
  // refusal.
  if (NamedDiskNumber(storage, operand, &number, &why) && number >= 0 &&
      !HoldsRunningSystem(storage, number)) {
    const StepResult held = CheckDiskNotHeld(number);
    if (!held.ok()) {
      PrintStep(held);
      return ExitCodeOf(held);
    }
  }
  const int found = FindNamedDisk(storage, operand, disk);
  if (found != ExitSuccess) return found;
  const DriveMeasurement& m = disk->measurement;
  switch (m.outcome) {
    case MeasureOutcome::Measured:
      // Stored only after a successful measurement; the other outcomes return without setting a
      // size.
      DriveSize = m.size;
      return ExitSuccess;
    case MeasureOutcome::LockRefused:
      PrintStep(StepStoppedWithText(IDS_DRIVE_IN_USE, DriveInUseText(m.use), BoxKind::Notice,
                                    false, StepFailure::InUse, m.error));
      return ExitNoAccess;
    case MeasureOutcome::NoGeometry:
      PrintError("Failed to read the device information. (" + m.error.message() + ")");
      return ExitRefused;
    case MeasureOutcome::CannotOpen:
    case MeasureOutcome::NoSelection:
      break;
  }
  // Both remaining outcomes end here. An open that plainly failed counts as refused (3), since
  // nothing has been written; any other kind of failure gives 4.
  PrintError(FormatText(LoadText(IDS_CLI_DISK_NOT_OPENED).c_str(),
                        std::to_string(disk->number).c_str(), m.error.message().c_str()));
  return FailureOfOpen(m.error) == StepFailure::Failed ? ExitRefused : ExitNoAccess;
}

bool Unattended(const Options& options) {
  return options.yes || options.progress == ProgressMode::Json || !StandardInputIsTerminal();
}

int CheckDiskNameStays(StorageSystem& storage, const Options& options, const std::string& operand) {
  uint64_t number = 0;
  // Simulated disks are numbered by their folder, not by what else is attached.
  if (!options.simulate_dir.empty() || !Unattended(options) || !ParseDiskNumber(operand, &number)) {
    return ExitSuccess;
  }
  // A number that names no disk, or the system's, is refused as such by the resolution.
  DiskDescription described;
  // The range test has to come first: cast to int, a number such as 4294967297 would become 1 and
  // describe another disk.
  if (number > static_cast<uint64_t>(kHighestListedDisk) ||
      !storage.DescribeDisk(static_cast<int>(number), &described).ok() ||
      described.device_path.empty() || HoldsRunningSystem(storage, static_cast<int>(number))) {
    return ExitSuccess;
  }
  PrintError(FormatText(LoadText(IDS_UNATTENDED_NUMBER).c_str(), operand.c_str(),
                        StableDiskName(described).c_str()));
  return ExitUsage;
}

std::string StableDiskName(const DiskDescription& disk) {
  return disk.stable_path.empty() ? disk.device_path : disk.stable_path;
}

Answer Ask(const std::string& question, bool yes) {
  if (yes) return Answer::Yes;
  if (!StandardInputIsTerminal()) return Answer::NotAsked;
  std::fprintf(stderr, "%s\n[y/N] ", question.c_str());
  std::fflush(stderr);
  std::string line;
  // When no line can be read, the newline ends the prompt's line, and the answer is no.
  if (!ReadAnswerLine(&line)) {
    std::fputc('\n', stderr);
    return Answer::No;
  }
  // Exactly these four spellings agree; an empty line or "YES" counts as no.
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" ? Answer::Yes : Answer::No;
}

Answer Question(const std::string& question, const Options& options) {
  // Tested before the dry run, so that a JSON dry run without --yes is NotAsked even on a
  // terminal.
  if (!options.yes && JsonOutput()) return Answer::NotAsked;
  if (options.dry_run) {
    return options.yes || StandardInputIsTerminal() ? Answer::Yes : Answer::NotAsked;
  }
  return Ask(question, options.yes);
}

void ApplyTransferOptions(const Options& options) {
  CardKind = options.card_kind;
  StartupMode = options.startup_mode;
  StartupSize = options.startup_size;
}

std::string DiskSummary(const DiskEntry& disk) {
  std::string text = FormatText(LoadText(IDS_SUMMARY_DISK).c_str(), disk.number) + "  " +
                     disk.description.device_path + "  " +
                     FormatText(LoadText(IDS_INFO_BYTES).c_str(),
                                static_cast<unsigned long long>(disk.size),
                                FormatSizeText(disk.size).c_str());
  if (!disk.description.model.empty()) text += "  " + disk.description.model;
  const std::string kind = DiskKindText(disk.description.kind);
  if (!kind.empty()) text += "  " + kind;
  text += "  " + LoadText(disk.description.removable ? IDS_SUMMARY_REMOVABLE : IDS_SUMMARY_FIXED);
  std::string volumes;
  // Volumes are joined by one space while the line's fields stand two apart, so the list still
  // reads as one field.
  for (const std::string& v : disk.volumes) volumes += (volumes.empty() ? "" : " ") + v;
  if (volumes.empty()) volumes = LoadText(IDS_INFO_NONE);
  return text + "  " + FormatText(LoadText(IDS_SUMMARY_VOLUMES).c_str(), volumes.c_str());
}

}  // namespace orvane::cli
