// The one updating progress line on a terminal: percentage, MB/s and time left, redrawn
// about once a second on standard error; silent when quiet or not on a terminal.
#pragma once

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

// The final line: the status text and the elapsed time since `start_ms`.
std::string FinalLine(const std::string& status_text, uint32_t start_ms);

}  // namespace orvane::cli
