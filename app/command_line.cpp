/*
 * Turns the command line into the amount a command copies. FirstNonFlagArgument picks the argument
 * to keep, ExamineStartArgument parses it without touching shared state, and ApplyStartArgument
 * stores the result in StartupMode and StartupSize. StartArgument must therefore be filled before
 * ApplyStartArgument runs; while it is empty, nothing is stored.
 */
#include "app/command_line.h"

#include <limits>

#include "engine/transfer_state.h"

namespace orvane {

std::string StartArgument;

std::string FirstNonFlagArgument(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // An empty argument is not a flag, so it ends the search and is the one returned.
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) continue;
    return arg.substr(0, kStartArgumentMax);
  }
  return std::string();
}

int64_t ParseDecimalInt64(std::string_view text) {
  size_t i = 0;
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude as unsigned; saturate once it leaves the signed range.
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The negative range reaches one further than the positive one.
  const uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so magnitude cannot wrap. With limit 9223372036854775807 and
    // magnitude 922337203685477580, digit 7 passes, while digit 8 lowers the quotient to
    // 922337203685477579 and sets overflow.
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (overflow) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  // Negating as unsigned also covers magnitude 2^63, which has no positive int64_t counterpart.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

StartupRequest ExamineStartArgument(std::string_view argument) {
  StartupRequest request;
  constexpr std::string_view kMode = "MODE=";
  constexpr std::string_view kSize = "SIZE=";
  if (size_t at = argument.find(kMode); at != std::string_view::npos) {
    if (argument.substr(at + kMode.size()) == "ALL") {
      request.set = true;
      request.mode = StartupModeAll;
    }
    return request;
  }
  if (size_t at = argument.find(kSize); at != std::string_view::npos) {
    request.set = true;
    request.mode = StartupModeSize;
    // A negative number wraps: "SIZE=-1" gives 18446744073709551615.
    request.size = static_cast<uint64_t>(ParseDecimalInt64(argument.substr(at + kSize.size())));
  }
  return request;
}

void ApplyStartArgument() {
  const StartupRequest request = ExamineStartArgument(StartArgument);
  if (!request.set) return;
  StartupMode.store(request.mode);
  if (request.mode == StartupModeSize) StartupSize.store(request.size);
}

}  // namespace orvane
