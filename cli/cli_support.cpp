#include "cli/cli_support.h"

#include <cstdio>

#include "cli/system_services.h"
#include "engine/transfer_state.h"

namespace orvane::cli {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "orvane-cli: %s\n", text.c_str());
}

void PrintStep(const StepResult& step) {
  std::fprintf(stderr, "%s: %s\n", BoxCaption(step.box), step.text.c_str());
  if (!step.why.ok() && !step.why.message().empty()) {
    std::fprintf(stderr, "  (%s)\n", step.why.message().c_str());
  }
}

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

int ChooseDisk(StorageSystem& storage, const std::string& operand, DiskEntry* disk) {
  const Inventory inventory = TakeInventory(storage);
  switch (ResolveDisk(storage, inventory, operand, disk)) {
    case Resolution::Found:
      break;
    case Resolution::SystemDisk:
      PrintError(operand + " holds the running system; it is never read or written here");
      return ExitRefused;
    case Resolution::NoSuchDisk:
      if (!inventory.access_denied.ok()) {
        PrintError("no rights to open the disks (" + inventory.access_denied.message() +
                   "); run as root");
        return ExitNoAccess;
      }
      PrintError("no such disk: " + operand + " (see orvane-cli list)");
      return ExitUsage;
  }
  if (!disk->size_status.ok()) {
    PrintError("the size of disk " + std::to_string(disk->number) +
               " cannot be read: " + disk->size_status.message());
    const StepFailure failure = FailureOfOpen(disk->size_status);
    return failure == StepFailure::NoAccess || failure == StepFailure::InUse ? ExitNoAccess
                                                                             : ExitFailed;
  }
  DriveSize = disk->size;
  return ExitSuccess;
}

Answer Ask(const std::string& question, bool yes) {
  if (yes) return Answer::Yes;
  if (!StandardInputIsTerminal()) return Answer::NotAsked;
  std::fprintf(stderr, "%s\n[y/N] ", question.c_str());
  std::fflush(stderr);
  std::string line;
  if (!ReadAnswerLine(&line)) {
    std::fputc('\n', stderr);
    return Answer::No;
  }
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" ? Answer::Yes : Answer::No;
}

void ApplyTransferOptions(const Options& options) {
  CardKind = options.card_kind;
  StartupMode = options.startup_mode;
  StartupSize = options.startup_size;
}

std::string DiskSummary(const DiskEntry& disk) {
  std::string text = "Disk " + std::to_string(disk.number) + "  " + disk.description.device_path +
                     "  " + SizeText(disk.size) + " (" + std::to_string(disk.size) + " bytes)";
  if (!disk.description.model.empty()) text += "  " + disk.description.model;
  text += disk.description.removable ? "  removable" : "  fixed";
  text += "  volumes:";
  if (disk.volumes.empty()) text += " none";
  for (const std::string& v : disk.volumes) text += " " + v;
  return text;
}

}  // namespace orvane::cli
