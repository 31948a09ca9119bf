/*
 * Turns typed text into a byte count: the digits are gathered first, then whatever follows must
 * match one table entry whole, and its base is multiplied in `power` times. Each step is checked
 * for 64-bit overflow beforehand, and the result is written only on success.
 */
#include "cli/byte_count.h"

#include <string_view>

namespace orvane::cli {

namespace {

struct Suffix {
  std::string_view text;
  uint64_t base;
  int power;
};

constexpr Suffix kSuffixes[] = {
    {"K", 1024, 1},   {"M", 1024, 2},   {"G", 1024, 3},   {"T", 1024, 4},
    {"KiB", 1024, 1}, {"MiB", 1024, 2}, {"GiB", 1024, 3}, {"TiB", 1024, 4},
    {"KB", 1000, 1},  {"MB", 1000, 2},  {"GB", 1000, 3},  {"TB", 1000, 4},
};

// value * factor, false when it does not fit 64 bits.
bool Multiply(uint64_t value, uint64_t factor, uint64_t* product) {
  if (factor != 0 && value > UINT64_MAX / factor) return false;
  *product = value * factor;
  return true;
}

}  // namespace

bool ParseByteCount(const std::string& text, uint64_t* value) {
  size_t digits = 0;
  uint64_t count = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(text[digits] - '0');
    // Keeps count * 10 + digit within 64 bits: after 1844674407370955161 a last digit 5 still
    // fits, a 6 does not.
    if (count > (UINT64_MAX - digit) / 10) return false;
    count = count * 10 + digit;
    ++digits;
  }
  if (digits == 0) return false;
  const std::string_view suffix = std::string_view(text).substr(digits);
  if (suffix.empty()) {
    *value = count;
    return true;
  }
  for (const Suffix& s : kSuffixes) {
    if (s.text != suffix) continue;
    uint64_t scaled = count;
    // "3M" takes two rounds: 3072, then 3145728.
    for (int i = 0; i < s.power; ++i) {
      if (!Multiply(scaled, s.base, &scaled)) return false;
    }
    *value = scaled;
    return true;
  }
  return false;
}

}  // namespace orvane::cli
