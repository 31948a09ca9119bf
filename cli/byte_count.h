// Byte counts as a person types them on the command line: "1048576", "512K", "4GiB", "4GB".
#pragma once

#include <cstdint>
#include <string>

namespace orvane::cli {

// Digits with an optional suffix: K M G T and KiB MiB GiB TiB multiply by powers of 1024,
// KB MB GB TB by powers of 1000. Suffixes are case-sensitive, so that "k" or "mb" is never
// guessed at (a lower-case b reads as bits elsewhere). False for anything else: no digits,
// a sign, blanks, an unknown suffix, or a count beyond 64 bits.
bool ParseByteCount(const std::string& text, uint64_t* value);

}  // namespace orvane::cli
