#include "commands/progress_text.h"

#include <chrono>
#include <cstdio>

namespace orvane {

uint32_t MillisecondClock() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) {
  if (now > start) return now - start;
  return (0xFFFFFFFFu - start) + now;
}

std::string FormatElapsedTime(uint32_t milliseconds) {
  uint32_t s = milliseconds / 1000;
  bool larger_shown = false;
  std::string text;
  char piece[16];
  auto append = [&](const char* format, uint32_t value) {
    std::snprintf(piece, sizeof piece, format, static_cast<int>(value));
    text += piece;
  };
  if (s >= 86400) {
    append("%d day ", s / 86400);
    s %= 86400;
    larger_shown = true;
  }
  if (s >= 3600) {
    append("%d hour ", s / 3600);
    s %= 3600;
    larger_shown = true;
  } else if (larger_shown) {
    append("%d hour ", 0);
  }
  if (s >= 60) {
    append("%d min ", s / 60);
    s %= 60;
  } else if (larger_shown) {
    append("%d min ", 0);
  }
  append("%d sec ", s);
  return text;
}

int ProgressPercent(uint64_t total, uint64_t remaining) {
  if (total == 0 || remaining > total) return 0;
  if (total < 1000) {
    // No whole thousand to count in: count the bytes themselves.
    return static_cast<int>(((total - remaining) * 100) / total);
  }
  const uint64_t t = total / 1000;
  const uint64_t r = remaining / 1000;
  return static_cast<int>(((t - r) * 100) / t);
}

}  // namespace orvane
