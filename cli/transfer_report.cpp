/*
 * Keeps one report for the running transfer and turns it into the final JSON result.
 * BeginTransferReport resets it, the Note functions fill it while the command works, and
 * EndTransferReport prints it. All of them share the one Report behind Current, without a lock.
 */
#include "cli/transfer_report.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/json_text.h"
#include "engine/transfer_state.h"

namespace orvane::cli {

namespace {

struct Report {
  bool json = false;
  // True until a report begins, so an end without a beginning prints nothing.
  bool ended = true;
  bool verify = false;
  bool restore = false;
  std::string image;
  std::chrono::steady_clock::time_point start;
  std::string message;
  std::string sha256;
  // Optional because offset 0 is a valid place for a difference.
  std::optional<uint64_t> first_difference;
  std::string range;
};

Report& Current() {
  static Report report;
  return report;
}

}  // namespace

void BeginTransferReport(const Options& options) {
  Report& r = Current();
  // Without this reset, a digest or message of an earlier transfer would show up in the next
  // result.
  r = Report();
  r.json = options.progress == ProgressMode::Json;
  r.ended = false;
  r.verify = options.subcommand == Subcommand::Verify;
  r.restore = options.subcommand == Subcommand::Restore;
  r.image = options.image;
  r.start = std::chrono::steady_clock::now();
}

bool JsonOutput() { return Current().json; }

void PrintJsonLine(const nlohmann::json& object) {
  if (!Current().json) return;
  const std::string line = JsonText(object) + "\n";
  std::fputs(line.c_str(), stdout);
  // Flushed line by line, so that a script reading a pipe gets each object at once.
  std::fflush(stdout);
}

void NoteMessage(const std::string& text) { Current().message = text; }

std::string NotedMessage() { return Current().message; }

void PrintNotice(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  NoteMessage(text);
}

void NoteDigest(const std::string& sha256) { Current().sha256 = sha256; }
void NoteFirstDifference(uint64_t disk_offset) { Current().first_difference = disk_offset; }
void NoteRange(const std::string& range) { Current().range = range; }

const char* ResultStatus(int exit_code) {
  switch (exit_code) {
    case ExitSuccess:
      return "success";
    case ExitInterrupted:
      return "interrupted";
    case ExitUsage:
    case ExitRefused:
    case ExitNoAccess:
      return "refused";
    default:
      return "failed";
  }
}

int EndTransferReport(int exit_code) {
  Report& r = Current();
  if (r.ended) return exit_code;
  // Set before the JSON check, so a second call only hands back its exit code.
  r.ended = true;
  if (!r.json) return exit_code;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - r.start);
  nlohmann::json result = {
      {"type", "result"},
      {"status", ResultStatus(exit_code)},
      {"exit_code", exit_code},
      {"image", r.image},
      {"sha256", nullptr},
      {"elapsed_ms", elapsed.count()},
      {"message", nullptr},
  };
  // Without a digest the key stays null, whereas a missing range has no key at all.
  if (!r.sha256.empty()) result["sha256"] = r.sha256;
  if (!r.range.empty()) result["range"] = r.range;
  // A success needs no reason; anything else says why, as standard error did.
  if (exit_code != ExitSuccess && !r.message.empty()) result["message"] = r.message;
  // A restore refused before CardWritten is set gives false; one that fails afterwards gives true.
  if (r.restore) result["card_incomplete"] = CardWritten.load() && exit_code != ExitSuccess;
  if (r.verify) {
    result["first_difference"] = nullptr;
    if (r.first_difference) result["first_difference"] = *r.first_difference;
  }
  PrintJsonLine(result);
  return exit_code;
}

}  // namespace orvane::cli
