// A running transfer's progress, in one of three views: on a terminal the one updating line
// the window's status shows ("Reading...", "Writing...", "Verifying..." with the speed over
// the last seconds and the time left), redrawn about once a second on standard error; when
// standard error is not a terminal the same text as a plain line of its own every few
// seconds, for a log; with JSON output a progress object on standard output about once a
// second. Nothing when quiet.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cli/cli_options.h"
#include "commands/progress_text.h"
#include "engine/worker_thread.h"

namespace orvane::cli {

enum class ProgressView { Hidden, TerminalLine, PlainLines, JsonLines };

// The view the options and standard error ask for: JSON whenever it is asked for (quiet
// or not), else nothing when quiet, else the line on a terminal and plain lines elsewhere.
ProgressView ProgressViewOf(const Options& options);

// A plain line is printed at most this often.
inline constexpr uint32_t kPlainLineMilliseconds = 5000;

class ProgressLine {
 public:
  // `total` is the byte count the counter starts from; `status` the operation's own text;
  // `phase` the JSON name of the operation ("read", "write", "verify").
  ProgressLine(ProgressView view, uint64_t total, std::string status, const char* phase);
  // Call often; measures and shows the progress when a second has passed since the last
  // time (a plain line only every kPlainLineMilliseconds).
  void Update(uint64_t remaining);
  // Clears the terminal line so that the final line starts on a clean one.
  void Clear();

 private:
  void DrawTerminalLine(const std::string& line);
  void PrintJson(uint64_t remaining);

  ProgressView view_;
  uint64_t total_;
  std::string status_;
  const char* phase_;
  uint32_t last_sample_ms_;
  uint32_t last_plain_ms_;
  uint64_t done_ = 0;       // the most bytes shown done: a progress never goes back
  TransferRate rate_;
  size_t drawn_width_ = 0;  // bytes of the line drawn last; 0 when none is shown
};

// The status text the window shows for a phase's JSON name ("Reading..." for "read").
std::string StatusTextOfPhase(const std::string& phase);

// The JSON name of the running operation's phase: "read" (backup), "write" (restore) or
// "verify".
const char* PhaseOfRunningOperation();

// Polls a worker's counter as the window's timer does, but every 10 ms, so that an
// interrupt is answered at once, and wakes as soon as `worker` returns, so that the end
// costs no idle time; shows the progress from it. Returns false when the user interrupted,
// true once the counter is zero.
bool WatchWorker(const std::atomic<uint64_t>& counter, const WorkerThread& worker,
                 uint64_t total, ProgressView view);

// After a transfer that succeeded: with JSON, the last progress object, every byte done.
// (A failure zeroes the counter too, so the watch alone cannot tell.)
void ShowAllDone(ProgressView view, const char* phase, uint64_t total);

// The final line: the status text and the elapsed time since `start_ms`.
std::string FinalLine(const std::string& status_text, uint32_t start_ms);

}  // namespace orvane::cli
