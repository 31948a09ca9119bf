/*
 * Turns a worker's falling byte counter into progress output. WatchWorker polls the counter until
 * it reaches zero or an interrupt is requested, and hands the values to a ProgressLine, whose
 * Update takes at most one sample a second and shows it in the view that was chosen. An image
 * check still pending gets a ProgressLine of its own before the transfer's. The running operation
 * and the check's counter are read from state shared with the engine, so both must be set before
 * WatchWorker is called.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "cli/system_services.h"
#include "cli/transfer_report.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

// The status text the window would show for the running operation.
std::string StatusOfRunningOperation() {
  const uint8_t state = TransferState.load();
  // PhaseOfRunningOperation answers "verify" for every state it does not list, so without this
  // test an idle state would get the verifying text.
  if (state != StateBackup && state != StateRecovery && state != StateVerify) return std::string();
  return StatusTextOfPhase(PhaseOfRunningOperation());
}

nlohmann::json ProgressObject(const char* phase, uint64_t done, uint64_t total,
                              const TransferRate& rate) {
  nlohmann::json object = {{"type", "progress"},     {"phase", phase},
                           {"bytes_done", done},     {"bytes_total", total},
                           {"bytes_per_second", nullptr}};
  double per_second = 0;
  // Null while the speed is still being measured, as the line says so.
  if (rate.BytesPerSecond(&per_second)) {
    object["bytes_per_second"] = static_cast<uint64_t>(std::llround(per_second));
  }
  return object;
}

}  // namespace

ProgressView ProgressViewOf(const Options& options) {
  if (options.progress == ProgressMode::Json) return ProgressView::JsonLines;
  if (options.quiet) return ProgressView::Hidden;
  return StandardErrorIsTerminal() ? ProgressView::TerminalLine : ProgressView::PlainLines;
}

std::string StatusTextOfPhase(const std::string& phase) {
  if (phase == "read") return "Reading...";
  if (phase == "write") return "Writing...";
  if (phase == "verify") return LoadText(IDS_STATUS_VERIFYING);
  return std::string();
}

const char* PhaseOfRunningOperation() {
  switch (TransferState.load()) {
    case StateBackup:
      return "read";
    case StateRecovery:
      return "write";
    default:
      return "verify";
  }
}

// last_plain_ms_ copies last_sample_ms_ and so must stay declared after it. Only the pointer
// `phase` is kept: its text must outlive this object.
ProgressLine::ProgressLine(ProgressView view, uint64_t total, std::string status,
                           const char* phase)
    : view_(view), total_(total), status_(std::move(status)), phase_(phase),
      last_sample_ms_(MillisecondClock()), last_plain_ms_(last_sample_ms_) {
  // The full count at the start time is the first sample, the base for later speeds.
  rate_.Add(last_sample_ms_, total_);
}

void ProgressLine::Update(uint64_t remaining) {
  if (view_ == ProgressView::Hidden) return;
  const uint32_t now = MillisecondClock();
  if (ElapsedMilliseconds(last_sample_ms_, now) < 1000) return;
  last_sample_ms_ = now;
  rate_.Add(now, remaining);
  if (view_ == ProgressView::JsonLines) {
    PrintJson(remaining);
    return;
  }
  // A log gets its first line once the transfer has run that long: a short one adds none.
  if (view_ == ProgressView::PlainLines &&
      static_cast<uint32_t>(now - last_plain_ms_) < kPlainLineMilliseconds) {
    return;
  }
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%  ", ProgressPercent(total_, remaining));
  const std::string line =
      percent + ProgressStatusText(status_, rate_, remaining, VerifyEnabled.load() != 0 &&
                                                                  TransferState.load() != StateVerify);
  if (view_ == ProgressView::TerminalLine) {
    DrawTerminalLine(line);
    return;
  }
  last_plain_ms_ = now;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void ProgressLine::DrawTerminalLine(const std::string& line) {
  // Blanks over what a longer line drawn before left.
  const size_t pad = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
  // With 60 bytes drawn before and 55 now, pad is 5 and the empty string prints as five blanks.
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  drawn_width_ = line.size();
}

void ProgressLine::PrintJson(uint64_t remaining) {
  // A remainder above the total counts as nothing done instead of wrapping below zero: 100 -
  // min(120, 100) = 0.
  const uint64_t done = total_ - std::min(remaining, total_);
  // If the remainder of 100 rises from 40 to 60, done falls to 40 but 60 is still reported.
  if (done > done_) done_ = done;
  PrintJsonLine(ProgressObject(phase_, done_, total_, rate_));
}

void ProgressLine::Clear() {
  // Views that never draw a terminal line leave the width at 0, so no carriage return reaches a
  // log.
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stderr);
  drawn_width_ = 0;
}

bool WatchWorker(const std::atomic<uint64_t>& counter, const WorkerThread& worker,
                 uint64_t total, ProgressView view) {
  constexpr std::chrono::milliseconds kTick(10);
  // A recovery or verification whose image has a SHA-256 file checks it whole first: a line
  // of its own, phase "check", over the file's bytes.
  if (ImageCheckRemaining.load() != 0) {
    // The larger of the two keeps the total from starting below the counter.
    const uint64_t file = std::max(ExaminedForm.file_length, ImageCheckRemaining.load());
    ProgressLine check(view, file, "Checking the image", "check");
    // The transfer's counter is tested too, so a worker that zeroes it with the check unfinished
    // does not hold this loop.
    while (ImageCheckRemaining.load() != 0 && counter.load() != 0) {
      if (InterruptRequested()) {
        check.Clear();
        return false;
      }
      check.Update(ImageCheckRemaining.load());
      worker.WaitFor(kTick);
    }
    check.Clear();
  }
  ProgressLine progress(view, total, StatusOfRunningOperation(), PhaseOfRunningOperation());
  while (counter.load() != 0) {
    if (InterruptRequested()) {
      progress.Clear();
      // Only the watching ends here: the worker is not stopped, and that is left to the caller.
      return false;
    }
    progress.Update(counter.load());
    // A worker that has returned wakes nobody again: the tick alone paces the look then.
    if (worker.Ended()) {
      std::this_thread::sleep_for(kTick);
    } else {
      worker.WaitFor(kTick);
    }
  }
  progress.Clear();
  return true;
}

void ShowAllDone(ProgressView view, const char* phase, uint64_t total) {
  if (view != ProgressView::JsonLines) return;
  PrintJsonLine(ProgressObject(phase, total, total, TransferRate()));
}

std::string FinalLine(const std::string& status_text, uint32_t start_ms) {
  // Blanks at the end of the elapsed text are cut before it goes into the line.
  std::string elapsed = FormatElapsedTime(ElapsedMilliseconds(start_ms, MillisecondClock()));
  while (!elapsed.empty() && elapsed.back() == ' ') elapsed.pop_back();
  return FormatText(LoadText(IDS_FINAL_LINE).c_str(), status_text.c_str(), elapsed.c_str());
}

}  // namespace orvane::cli
