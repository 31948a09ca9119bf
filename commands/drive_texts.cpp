#include "commands/drive_texts.h"

#include <cstdio>

#include "resources/strings/string_table.h"

namespace orvane {

namespace {

constexpr size_t kItemModelBytes = 20;

std::string LastPathPart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A model that is a file (a loop device's backing file, a simulated disk's file) is named by
// the file's name; any other model is kept whole, slashes and all ("CRW -SD/MS").
std::string ModelText(const std::string& model) {
  const bool posix_path = !model.empty() && model[0] == '/';
  const bool windows_path = model.size() > 2 && model[1] == ':' && model[2] == '\\';
  return posix_path || windows_path ? LastPathPart(model) : model;
}

// At most `limit` bytes of `text`, cut at a character boundary and marked with an ellipsis
// when anything was cut.
std::string Shortened(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string kept = text.substr(0, cut);
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept + "\u2026";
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
  add(ModelText(disk.model));
  if (disk.size != 0) add(FormatSizeText(disk.size));
  add(DiskKindText(disk.kind));
  return text;
}

std::string DiskNameText(const DiskDescription& disk) { return LastPathPart(disk.device_path); }

std::string DriveItemText(const DriveEntry& entry) {
  const std::string number = "(Disk " + std::to_string(entry.disk_number) + ")";
  if (KnownByDeviceNode(entry.disk)) {
    const std::string name = entry.HasVolume() ? entry.volume : DiskNameText(entry.disk);
    // A long model name is shortened in the list, so that the size, the kind and the disk
    // number always show in the closed box; the question names the disk in full.
    DiskDescription shown = entry.disk;
    shown.model = Shortened(ModelText(shown.model), kItemModelBytes);
    std::string identity = DiskIdentityText(shown);
    // A write-protected card can be backed up only: said before a recovery is tried.
    if (entry.disk.read_only) identity += (identity.empty() ? "" : ", ") + LoadText(IDS_READ_ONLY);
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
