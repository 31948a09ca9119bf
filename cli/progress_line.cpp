#include "cli/progress_line.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/system_services.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

ProgressLine::ProgressLine(bool enabled, uint64_t total, std::string status)
    : enabled_(enabled), total_(total), status_(std::move(status)),
      last_draw_ms_(MillisecondClock()) {
  rate_.Add(last_draw_ms_, total_);
}

void ProgressLine::Update(uint64_t remaining) {
  if (!enabled_) return;
  const uint32_t now = MillisecondClock();
  if (ElapsedMilliseconds(last_draw_ms_, now) < 1000) return;
  last_draw_ms_ = now;
  rate_.Add(now, remaining);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%  ", ProgressPercent(total_, remaining));
  const std::string line =
      percent + ProgressStatusText(status_, rate_, remaining, VerifyEnabled.load() != 0 &&
                                                                  TransferState.load() != StateVerify);
  // Blanks over what a longer line drawn before left.
  const size_t pad = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  drawn_width_ = line.size();
}

void ProgressLine::Clear() {
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stderr);
  drawn_width_ = 0;
}

namespace {

// The status text the window would show for the running operation.
std::string StatusOfRunningOperation() {
  switch (TransferState.load()) {
    case StateBackup:
      return "Reading...";
    case StateRecovery:
      return "Writing...";
    case StateVerify:
      return LoadText(IDS_STATUS_VERIFYING);
    default:
      return std::string();
  }
}

}  // namespace

bool WatchWorker(const std::atomic<uint64_t>& counter, uint64_t total, bool show_progress) {
  ProgressLine progress(show_progress, total, StatusOfRunningOperation());
  while (counter.load() != 0) {
    if (InterruptRequested()) {
      progress.Clear();
      return false;
    }
    progress.Update(counter.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  progress.Clear();
  return true;
}

std::string FinalLine(const std::string& status_text, uint32_t start_ms) {
  std::string elapsed = FormatElapsedTime(ElapsedMilliseconds(start_ms, MillisecondClock()));
  while (!elapsed.empty() && elapsed.back() == ' ') elapsed.pop_back();
  return status_text + " Elapsed time : " + elapsed;
}

}  // namespace orvane::cli
