/*
 * Turns a digest into text byte by byte, high four bits first: 0xA5 becomes "a5".
 */
#include "stream/sha256.h"

namespace orvane {

std::string DigestHex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace orvane
