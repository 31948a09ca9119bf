// The start-up argument: which command-line argument counts, and how it decides the amount
// a command copies ("MODE=ALL": the whole card; "SIZE=<bytes>": that many bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The argument kept at start: at most this many characters (a 260-byte buffer with its NUL).
inline constexpr size_t kStartArgumentMax = 259;

// The first argument that begins with neither '-' nor '/', cut to kStartArgumentMax
// characters; empty when there is none. `args` excludes the program name.
std::string FirstNonFlagArgument(const std::vector<std::string>& args);

// What the start-up argument asks for.
struct StartupRequest {
  bool set = false;   // false: StartupMode and StartupSize stay as they are
  uint32_t mode = 0;  // StartupModeAll or StartupModeSize when set
  uint64_t size = 0;  // for StartupModeSize: the two's complement of the converted number
};

// Case-sensitive: "MODE=" anywhere, followed by exactly "ALL" to the end, gives the whole
// card (any other text after "MODE=" gives nothing, and "SIZE=" is then not looked at);
// otherwise "SIZE=" anywhere gives the number after its first occurrence, converted like
// a base-10 64-bit strtoll (leading white space, one sign, digits up to the first
// non-digit, no digits = 0, saturated to the signed 64-bit range).
StartupRequest ExamineStartArgument(std::string_view argument);

// strtoll(text, nullptr, 10) without locale or errno: the conversion "SIZE=" uses.
int64_t ParseDecimalInt64(std::string_view text);

// The argument kept at start-up (the first non-flag argument).
extern std::string StartArgument;

// Examines StartArgument once and sets StartupMode and StartupSize.
void ApplyStartArgument();

}  // namespace orvane
