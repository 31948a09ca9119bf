// Card-like content for the image tests: runs of zeros, repetitive text and random bytes,
// as a card's file systems hold them (compressible in parts, not in others).
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvane::testing {

inline std::vector<uint8_t> CardLikeBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size, 0);
  std::mt19937 random(seed);
  const std::string text = "FAT32   \x55\xAA config.sys autoexec.bat HORM=1 ";
  for (size_t i = 0; i < size;) {
    const size_t run = std::min<size_t>(size - i, 4096 + random() % 200000);
    switch (random() % 3) {
      case 0:
        break;  // zeros
      case 1:
        for (size_t k = 0; k < run; ++k) data[i + k] = static_cast<uint8_t>(text[(i + k) % text.size()]);
        break;
      default:
        for (size_t k = 0; k < run; ++k) data[i + k] = static_cast<uint8_t>(random());
    }
    i += run;
  }
  return data;
}

}  // namespace orvane::testing
