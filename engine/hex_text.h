// A checksum as the messages of the image readers show it: eight upper-case hex digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane {

inline std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

}  // namespace orvane
