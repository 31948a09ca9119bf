#include "commands/drive_texts.h"

#include <cstdio>

#include "resources/strings/string_table.h"

namespace orvane {

namespace {

std::string LastPathPart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool KnownByDeviceNode(const DiskDescription& disk) {
  return disk.device_path.rfind("/dev/", 0) == 0;
}

}  // namespace

std::string DiskKindText(DiskKind kind) {
  switch (kind) {
    case DiskKind::Usb:
      return "USB";
    case DiskKind::SdMmc:
      return "SD/MMC";
    case DiskKind::Internal:
      return LoadText(IDS_DISK_KIND_INTERNAL);
    case DiskKind::Loop:
      return LoadText(IDS_DISK_KIND_LOOP);
    case DiskKind::Unknown:
      break;
  }
  return std::string();
}

std::string DiskIdentityText(const DiskDescription& disk) {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  // A loop device's model is its backing file: the name says enough, a path would not fit.
  add(LastPathPart(disk.model));
  if (disk.size != 0) add(FormatSizeText(disk.size));
  add(DiskKindText(disk.kind));
  return text;
}

std::string DiskNameText(const DiskDescription& disk) { return LastPathPart(disk.device_path); }

std::string DriveItemText(const DriveEntry& entry) {
  const std::string number = "(Disk " + std::to_string(entry.disk_number) + ")";
  if (KnownByDeviceNode(entry.disk)) {
    const std::string name = entry.HasVolume() ? entry.volume : DiskNameText(entry.disk);
    const std::string identity = DiskIdentityText(entry.disk);
    return name + (identity.empty() ? " " : "  " + identity + " ") + number;
  }
  std::string text = entry.HasVolume() ? entry.volume + " Drive   " : std::string("Unknown");
  return text + " " + number + " ";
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
