// What the subcommands of orvane-cli share: the chosen disk, the printing of a step's message
// on standard error, its exit code, and the questions.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "cli/disk_inventory.h"
#include "commands/step_result.h"

namespace orvane::cli {

// Prints "orvane-cli: TEXT" on standard error. Both note the text as the reason a transfer
// stopped (NoteMessage), for its JSON result.
void PrintError(const std::string& text);

// Prints a stopped step's text (as its box would show it) and the system's reason.
void PrintStep(const StepResult& step);
int ExitCodeOf(const StepResult& step);
// The exit code of a step that stopped a transfer before anything was written (a file
// created and deleted again counts as nothing): whatever failed, a refusal (3), except no
// rights or a disk or image in use (4).
int ExitCodeBeforeWriting(const StepResult& step);

// Finds the disk the operand names and measures it into DriveSize. A disk something else
// holds (CheckDiskNotHeld) is refused first (4), before any probe reads it. On failure
// prints why and returns the exit code (nothing has been written: 2, 3 or 4); ExitSuccess
// when the disk is ready.
int ChooseDisk(StorageSystem& storage, const std::string& operand, DiskEntry* disk);

// Whether nobody is asked: --yes, JSON progress for a script, or no terminal on standard
// input.
bool Unattended(const Options& options);

// A disk number is a place in the list, which moves as disks come and go: an unattended
// backup or restore (Unattended) may not name a card by it, so that it never copies from or
// writes onto another disk than the one its author looked at. It names the card by its
// device path or a link to it (/dev/disk/by-id/...). Refused with exit 2 and the card's
// stable name (StableDiskName) where the number names a disk that may be copied;
// ExitSuccess for any other operand (a number that names none is refused as such by the
// resolution), when someone is asked, and for simulated disks (numbered by their folder).
int CheckDiskNameStays(StorageSystem& storage, const Options& options, const std::string& operand);

// The name of a disk that does not drift: its /dev/disk/by-id link where the system gives
// one, else its device path.
std::string StableDiskName(const DiskDescription& disk);

enum class Answer { Yes, No, NotAsked };
// Asks `question` on the terminal, or takes --yes. Without a terminal and --yes nothing is
// asked (NotAsked).
Answer Ask(const std::string& question, bool yes);

// Asks `question` for a transfer, or comes to what asking would: a script's JSON output
// never waits on standard input, so without --yes it is refused as without a terminal; a
// dry run asks nothing and goes on where the real run would ask.
Answer Question(const std::string& question, const Options& options);

// Sets the transfer state's inputs from the options: card kind, start-up mode and size.
void ApplyTransferOptions(const Options& options);

// One line about the disk: number, device, capacity, model, volumes.
std::string DiskSummary(const DiskEntry& disk);

}  // namespace orvane::cli
