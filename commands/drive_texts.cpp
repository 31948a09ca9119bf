#include "commands/drive_texts.h"

#include <cstdio>

namespace orvane {

std::string DriveItemText(const DriveEntry& entry) {
  std::string text = entry.HasVolume() ? entry.volume + " Drive   " : std::string("Unknown");
  return text + " (Disk " + std::to_string(entry.disk_number) + ") ";
}

std::string FormatSizeText(uint64_t bytes) {
  const double kib = static_cast<double>(bytes >> 10);
  char text[64];
  if (kib / (1 << 20) >= 1024) {
    std::snprintf(text, sizeof text, "%.2fTB", kib / (1 << 30));
  } else if (kib / (1 << 10) >= 1024) {
    std::snprintf(text, sizeof text, "%.2fGB", kib / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%.2fMB", kib / (1 << 10));
  }
  return text;
}

}  // namespace orvane
