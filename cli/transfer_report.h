// What a transfer (backup, restore, verify) tells a script that follows it with JSON
// output: one object per line on standard output, and on every way the command ends a
// result object with its status, exit code, image, digest, time and the reason it stopped.
// The human messages stay on standard error either way. Used by the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/cli_options.h"

namespace orvane::cli {

// Starts the report of one transfer: the clock of its elapsed time, whether it speaks JSON,
// and the image it names; forgets what an earlier one noted.
void BeginTransferReport(const Options& options);

// Whether the running transfer prints JSON lines on standard output.
bool JsonOutput();
// Prints `object` as one line on standard output (through JsonText) when JSON is on.
void PrintJsonLine(const nlohmann::json& object);

// The reason the command stops, as it was told the user last (PrintError and PrintStep note
// theirs); the result's message.
void NoteMessage(const std::string& text);
// The reason noted last.
std::string NotedMessage();
// Prints `text` as a line on standard error and notes it.
void PrintNotice(const std::string& text);
// The backup's SHA-256 and the verification's first differing disk offset, for the result.
void NoteDigest(const std::string& sha256);
void NoteFirstDifference(uint64_t disk_offset);
// What part of the card the transfer covered, in English words ("the whole card"), for the
// result of a transfer that moved its data.
void NoteRange(const std::string& range);
// A restore's result says whether the card was left incomplete ("card_incomplete"): the
// restore did not succeed after its worker had begun to change the card (CardWritten).

// "success", "failed", "refused" or "interrupted" for a transfer's exit code: every code
// that stops it before anything is written (usage, refusal, no access) is a refusal.
const char* ResultStatus(int exit_code);

// Prints the result object (once, with JSON on) and returns `exit_code`. Also called just
// before the process quits without returning.
int EndTransferReport(int exit_code);

}  // namespace orvane::cli
