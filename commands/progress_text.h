// The figures the window's one-second timer shows while an operation runs and at its end:
// the percentage done and the elapsed time, on the 32-bit millisecond clock that the
// commands read at their start.
#pragma once

#include <cstdint>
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

}  // namespace orvane
