// What part of the card an operation covers, said in words at every end (box, command line,
// job record), and the data a planned range would leave out without the user choosing it:
// a partition (or a file system over the whole card) of the card a backup reads, or of the
// image a recovery writes, that reaches past the first part of the plan into the gap.
//
// Only the default range can leave data out by accident: a range the user gave (the whole
// card, a size) is the user's choice. The front ends decide what to do with what is found:
// the window asks whether to copy the whole card (backup) or to write anyway (recovery),
// the command line refuses unless the default range was accepted by its own option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/step_result.h"
#include "imageformat/disk_contents.h"
#include "resources/strings/string_table.h"

namespace orvane {

// Whether the range is the card kind's default one (no MODE=ALL, no SIZE=): the only range
// that can leave data out, or fail to serve a card, without the user choosing it.
bool DefaultRange();

// "the whole card", "the first 972.00MB and the last 512 bytes of the 1.00GB card" or "the
// first 15.00GB of the 32.00GB card": the card's bytes from offset 0 (`first_part`), then
// `tail` bytes at its end, of a card of `card` bytes, in `language`.
std::string CopiedRangeText(uint64_t first_part, uint64_t tail, uint64_t card,
                            Language language = CurrentLanguage());
// The range of the running or planned backup (BackupSize, TailSize, DriveSize), and of the
// recovery or verification (the image's length, TailSize, DriveSize).
std::string BackupRangeText(Language language = CurrentLanguage());
std::string RecoveryRangeText(Language language = CurrentLanguage());

// "partition 1 (0x83, ending at 1.00GB)" or "the ext4 file system over the whole card
// (ending at 1.00GB)".
std::string DiskAreaText(const DiskArea& area);

// What the default range would leave out of the card: the areas of disk `disk_number`
// (read from its first MiB) that reach past the first part of the backup planned in
// BackupSize and TailSize. Nothing when the plan leaves no gap, when the range is not the
// default one (StartupMode), or when the card's start cannot be read (taking the disk then
// says why).
std::vector<DiskArea> AreasTheBackupLeavesOut(int disk_number);

// What the image at ImagePath lacks of its own card: its areas (read from the first MiB of
// the image's bytes, decoded where it is compressed) that reach past the image's first
// part, which the planned recovery (RecoverySize, TailSize) puts from the card's start.
// Only a plan of the default range is looked at; nothing when the image cannot be read
// (the worker then fails saying why).
std::vector<DiskArea> AreasTheImageLacks(bool compressed);

// The command line's refusals (3) for a backup and a recovery whose range leaves `areas`
// out, naming the first, with what to give instead.
StepResult RangeLeavesOutRefusal(const std::vector<DiskArea>& areas);
StepResult ImageLacksRefusal(const std::vector<DiskArea>& areas);

// The window's questions: copy the whole card instead (Yes), and write an image that lacks
// part of the card's data anyway (Yes).
std::string WholeCardQuestionText(const std::vector<DiskArea>& areas);
std::string ImageLacksQuestionText(const std::vector<DiskArea>& areas);

}  // namespace orvane
