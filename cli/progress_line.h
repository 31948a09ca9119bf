// The one updating progress line on a terminal: the percentage and the status the window
// shows ("Reading...", "Writing...", "Verifying..." with the speed over the last seconds and
// the time left), redrawn about once a second on standard error; silent when quiet or not
// on a terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "commands/progress_text.h"

namespace orvane::cli {

class ProgressLine {
 public:
  // `total` is the byte count the counter starts from; `status` the operation's own text.
  ProgressLine(bool enabled, uint64_t total, std::string status);
  // Call often; redraws when a second has passed since the last drawing.
  void Update(uint64_t remaining);
  // Clears the line so that the final line starts on a clean one.
  void Clear();

 private:
  bool enabled_;
  uint64_t total_;
  std::string status_;
  uint32_t last_draw_ms_;
  TransferRate rate_;
  size_t drawn_width_ = 0;  // bytes of the line drawn last; 0 when none is shown
};

// Polls a worker's counter as the window's timer does, but every 10 ms, so that an
// interrupt is answered at once and the end costs no idle time; draws the progress line
// from it. Returns false when the user interrupted, true once the counter is zero.
bool WatchWorker(const std::atomic<uint64_t>& counter, uint64_t total, bool show_progress);

// The final line: the status text and the elapsed time since `start_ms`.
std::string FinalLine(const std::string& status_text, uint32_t start_ms);

}  // namespace orvane::cli
