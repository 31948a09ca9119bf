/*
 * Turns clock readings and counts of remaining bytes into the texts and numbers that show
 * progress. Samples go in through TransferRate::Add, BytesPerSecond derives a rate from those
 * still kept, and ProgressStatusText joins it with the time left. Clock values are 32-bit
 * milliseconds that wrap after about 49.7 days, so they are compared through ElapsedMilliseconds
 * and not by plain order.
 */
#include "commands/progress_text.h"

#include <chrono>
#include <cstdio>

#include "resources/strings/string_table.h"

namespace orvane {

uint32_t MillisecondClock() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits; only differences between two readings have a meaning.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) {
  if (now > start) return now - start;
  return (0xFFFFFFFFu - start) + now;
}

// Leading units that are zero are left out, but once a larger unit is shown the smaller ones
// follow even at zero: 90,000,000 ms is 90,000 s and gives "1 day 1 hour 0 min 0 sec ". Fractions
// of a second are dropped.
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
  // Guards the division and keeps the unsigned subtraction below from wrapping.
  if (total == 0 || remaining > total) return 0;
  if (total < 1000) {
    // No whole thousand to count in: count the bytes themselves.
    return static_cast<int>(((total - remaining) * 100) / total);
  }
  // Dividing before multiplying by 100 keeps large totals within 64 bits. Both counts are cut to
  // whole thousands, so 2500 total with 1 remaining gives t = 2, r = 0 and 100 percent.
  const uint64_t t = total / 1000;
  const uint64_t r = remaining / 1000;
  return static_cast<int>(((t - r) * 100) / t);
}

void TransferRate::Add(uint32_t now_ms, uint64_t remaining) {
  samples_.push_back({now_ms, remaining});
  // The oldest sample goes only when the next one is already a full window old, so the kept
  // samples still span the window. Two always stay, the least a rate needs.
  while (samples_.size() > 2 &&
         ElapsedMilliseconds(samples_[1].ms, now_ms) >= kWindowMilliseconds) {
    samples_.pop_front();
  }
}

bool TransferRate::BytesPerSecond(double* rate) const {
  if (samples_.size() < 2) return false;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const uint32_t span = ElapsedMilliseconds(first.ms, last.ms);
  // Too short a span would give a jumpy rate. The upper limit rejects implausible spans, such as
  // the 0xFFFFFFFF that ElapsedMilliseconds returns for two equal readings. The caller's rate is
  // left untouched.
  if (span < kShortestSpanMilliseconds || span > 0x7FFFFFFFu) return false;
  // A counter that went up (a new count) moved nothing.
  const uint64_t moved = first.remaining > last.remaining ? first.remaining - last.remaining : 0;
  *rate = static_cast<double>(moved) * 1000.0 / span;
  return true;
}

std::string FormatTransferRate(double bytes_per_second) {
  char text[32];
  // A megabyte is 1,000,000 bytes here: 50,000,000 bytes moved in 4000 ms print as "12.5 MB/s".
  std::snprintf(text, sizeof text, "%.1f MB/s", bytes_per_second / 1e6);
  return text;
}

std::string FormatTimeLeft(uint64_t seconds) {
  // Clamps instead of letting the narrowing wrap, so a huge estimate from a very slow rate stays
  // huge.
  const auto u = [](uint64_t v) { return static_cast<unsigned>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v); };
  if (seconds >= 3600) {
    // From an hour upwards the seconds are dropped: 3725 s passes 1 and 2.
    return FormatText(LoadText(IDS_TIME_LEFT_HOURS).c_str(), u(seconds / 3600),
                      u(seconds / 60 % 60));
  }
  if (seconds >= 60) {
    return FormatText(LoadText(IDS_TIME_LEFT_MINUTES).c_str(), u(seconds / 60), u(seconds % 60));
  }
  return FormatText(LoadText(IDS_TIME_LEFT_SECONDS).c_str(), u(seconds));
}

std::string ProgressStatusText(const std::string& status, const TransferRate& rate,
                               uint64_t remaining, bool verifying_each_block) {
  double bytes_per_second = 0;
  if (!rate.BytesPerSecond(&bytes_per_second)) {
    // An empty optional means "not measured yet", which is kept apart from a measured rate of
    // zero.
    return ProgressStatusText(status, std::nullopt, remaining, verifying_each_block);
  }
  return ProgressStatusText(status, std::optional<double>(bytes_per_second), remaining,
                            verifying_each_block);
}

std::string ProgressStatusText(const std::string& status, std::optional<double> measured,
                               uint64_t remaining, bool verifying_each_block) {
  std::string text = status + "  ";
  const double bytes_per_second = measured.value_or(0);
  if (!measured) {
    text += LoadText(IDS_PROGRESS_MEASURING);
  } else if (bytes_per_second < 1.0) {
    // Nothing moved over the last seconds: no time left can be told.
    text += FormatText(LoadText(IDS_PROGRESS_RATE).c_str(),
                       FormatTransferRate(bytes_per_second).c_str(), "--");
  } else {
    // Rounded up: "0 sec left" only once nothing is left.
    const double left = static_cast<double>(remaining) / bytes_per_second;
    // The comparison adds one when there is a fraction: 2.3 becomes 3, while exactly 2.0 stays 2.
    const uint64_t seconds = static_cast<uint64_t>(left) + (left > static_cast<uint64_t>(left));
    text += FormatText(LoadText(IDS_PROGRESS_RATE).c_str(),
                       FormatTransferRate(bytes_per_second).c_str(), FormatTimeLeft(seconds).c_str());
  }
  if (verifying_each_block) text += " (" + LoadText(IDS_PROGRESS_VERIFYING_EACH_BLOCK) + ")";
  return text;
}

}  // namespace orvane
