// The figures the window's one-second timer shows while an operation runs and at its end:
// the percentage done and the elapsed time, on the 32-bit millisecond clock that the
// commands read at their start.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace orvane {

// A 32-bit millisecond clock (it wraps after about 49.7 days).
uint32_t MillisecondClock();

// Milliseconds from `start` to `now`; a `now` not after `start` means the clock wrapped
// in between.
uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now);

// "1 day 0 hour 0 min 5 sec ": days, hours and minutes once a larger unit has been shown,
// seconds always; every piece ends in a space.
std::string FormatElapsedTime(uint32_t milliseconds);

// The percentage of `total` done while `remaining` bytes are left, counted in whole
// thousands of bytes as the progress bar does. A total below 1000 bytes has no whole
// thousand to divide by and is counted in bytes. A counter above the total shows 0.
int ProgressPercent(uint64_t total, uint64_t remaining);

// The speed of a transfer from its byte counter over the last few seconds, not since its
// start: a card that slows down (or a pause) shows at once in the speed and the time left.
// Fed by one thread (the window's timer, or the command line's watcher).
class TransferRate {
 public:
  static constexpr uint32_t kWindowMilliseconds = 5000;
  // The shortest span that gives a speed: a shorter one says more about the timer's
  // jitter than about the card.
  static constexpr uint32_t kShortestSpanMilliseconds = 900;

  // A sample: `remaining` bytes were left at `now_ms` (MillisecondClock). Samples older
  // than the window, seen from this one, are dropped.
  void Add(uint32_t now_ms, uint64_t remaining);
  // Bytes per second over the samples held; false while they span too short a time.
  bool BytesPerSecond(double* rate) const;
  void Clear() { samples_.clear(); }
  // Moves every sample `ms` later: a pause of that long is left out of the speed.
  void Shift(uint32_t ms) {
    for (Sample& sample : samples_) sample.ms += ms;
  }

 private:
  struct Sample {
    uint32_t ms;
    uint64_t remaining;
  };
  std::deque<Sample> samples_;
};

// "38.2 MB/s" (a megabyte is 1,000,000 bytes, as the card's size is counted).
std::string FormatTransferRate(double bytes_per_second);
// The time left, in the current language: "1 hour 5 min", "1 min 12 sec", "12 sec".
std::string FormatTimeLeft(uint64_t seconds);

// The status line of a running operation: `status` ("Reading...", "Writing..." or
// "Verifying..."), then the speed and the time left for `remaining` bytes, or that the
// speed is being measured; with `verifying_each_block`, that each block is read back.
std::string ProgressStatusText(const std::string& status, const TransferRate& rate,
                               uint64_t remaining, bool verifying_each_block);
// The same from a speed measured elsewhere (another process's), or none while it is being
// measured.
std::string ProgressStatusText(const std::string& status, std::optional<double> bytes_per_second,
                               uint64_t remaining, bool verifying_each_block);

}  // namespace orvane
