// The one updating progress line on a terminal: percentage, MB/s and time left, redrawn
// about once a second on standard error; silent when quiet or not on a terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orvane::cli {

class ProgressLine {
 public:
  // `total` is the byte count the counter starts from.
  ProgressLine(bool enabled, uint64_t total);
  // Call often; redraws when a second has passed since the last drawing.
  void Update(uint64_t remaining);
  // Clears the line so that the final line starts on a clean one.
  void Clear();

 private:
  bool enabled_;
  uint64_t total_;
  uint32_t start_ms_;
  uint32_t last_draw_ms_;
  bool drawn_ = false;
};

// Polls a worker's counter as the window's timer does, but every 10 ms, so that an
// interrupt is answered at once and the end costs no idle time; draws the progress line
// from it. Returns false when the user interrupted, true once the counter is zero.
bool WatchWorker(const std::atomic<uint64_t>& counter, uint64_t total, bool show_progress);

// The final line: the status text and the elapsed time since `start_ms`.
std::string FinalLine(const std::string& status_text, uint32_t start_ms);

}  // namespace orvane::cli
