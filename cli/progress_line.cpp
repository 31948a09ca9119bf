#include "cli/progress_line.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/system_services.h"
#include "commands/progress_text.h"

namespace orvane::cli {

ProgressLine::ProgressLine(bool enabled, uint64_t total)
    : enabled_(enabled), total_(total), start_ms_(MillisecondClock()), last_draw_ms_(start_ms_) {}

void ProgressLine::Update(uint64_t remaining) {
  if (!enabled_) return;
  const uint32_t now = MillisecondClock();
  if (ElapsedMilliseconds(last_draw_ms_, now) < 1000) return;
  last_draw_ms_ = now;
  const double seconds = ElapsedMilliseconds(start_ms_, now) / 1000.0;
  const uint64_t done = remaining <= total_ ? total_ - remaining : 0;
  const double rate = seconds > 0 ? done / seconds : 0;
  char left[32] = "--:--";
  if (rate > 0) {
    const uint64_t s = static_cast<uint64_t>((total_ - done) / rate);
    std::snprintf(left, sizeof left, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  }
  std::fprintf(stderr, "\r%3d%%  %8.1f MB/s  %s left   ", ProgressPercent(total_, remaining),
               rate / 1e6, left);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%60s\r", "");
  std::fflush(stderr);
  drawn_ = false;
}

bool WatchWorker(const std::atomic<uint64_t>& counter, uint64_t total, bool show_progress) {
  ProgressLine progress(show_progress, total);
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
