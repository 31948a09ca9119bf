// list and info: the disks that may be copied, as the window's drive list offers them, with
// what uses each (mounted volumes, devices built on it, swap areas) and the file systems of
// its volumes; info of an image file: its form and its length, or that the length shows only
// once it is read. Both run without root rights, showing then what the system publishes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "cli/disk_inventory.h"
#include "cli/json_text.h"
#include "cli/subcommands.h"
#include "commands/card_volume_texts.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

using nlohmann::json;

// How the disk is attached, in words a script can rely on whatever the language.
json AttachmentJson(DiskKind kind) {
  switch (kind) {
    case DiskKind::Usb: return "usb";
    case DiskKind::SdMmc: return "sd";
    case DiskKind::Internal: return "internal";
    case DiskKind::Loop: return "loop";
    case DiskKind::Unknown: break;
  }
  return nullptr;
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// A fact that only a process with disk rights can learn: null without them.
json KnownWithRights(const DiskEntry& disk, bool value) {
  return disk.with_rights ? json(value) : json(nullptr);
}

json DiskJson(const DiskEntry& disk) {
  json mounted = json::array();
  for (const MountedVolume& m : disk.use.mounted) {
    mounted.push_back({{"volume", m.volume}, {"mount_point", m.mount_point}});
  }
  json file_systems = json::array();
  for (size_t i = 0; i < disk.volumes.size(); ++i) {
    const VolumeDescription& fs = disk.file_systems[i];
    file_systems.push_back({{"volume", disk.volumes[i]},
                            {"probed", fs.probed},
                            {"type", TextOrNull(fs.filesystem)},
                            {"label", TextOrNull(fs.label)},
                            {"uuid", TextOrNull(fs.uuid)}});
  }
  return {{"disk", disk.number},
          {"device", disk.description.device_path},
          {"stable_name", TextOrNull(StableDiskName(disk.description))},
          {"read_only", disk.description.read_only},
          {"volumes", disk.volumes},
          {"mounted", mounted},
          {"size", disk.size},
          {"removable", disk.description.removable},
          {"in_use", KnownWithRights(disk, disk.in_use)},
          {"model", TextOrNull(disk.description.model)},
          {"attached", AttachmentJson(disk.description.kind)},
          {"holders", disk.use.holders},
          {"swap", disk.use.swap_volumes},
          {"held_by_other_program", KnownWithRights(disk, disk.use.held_by_other_program)},
          {"in_use_reasons", TextOrNull(disk.in_use_reasons)},
          {"file_systems", file_systems}};
}

// Columns on a terminal: a character from the East Asian blocks on takes two.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    unsigned code = lead;
    if (length == 3 && i + 2 < text.size()) {
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    }
    width += (length == 4 || (length == 3 && code >= 0x1100)) ? 2 : 1;
    i += length;
  }
  return width;
}

// `text` and blanks up to `width` columns, and at least one blank.
std::string Column(const std::string& text, size_t width) {
  const size_t used = DisplayWidth(text);
  return text + std::string(used < width ? width - used : 1, ' ');
}

std::string KindText(DiskKind kind) {
  const std::string text = DiskKindText(kind);
  return text.empty() ? LoadText(IDS_INFO_UNKNOWN) : text;
}

// "sdb1: ext4, label "CARD", mounted at /media/card" (the mount points left out where a line
// shows them already); empty when nothing is known of it.
std::string VolumeFactsLine(const DiskEntry& disk, size_t index, bool with_mounts) {
  const std::string& volume = disk.volumes[index];
  const VolumeDescription& fs = disk.file_systems[index];
  std::vector<std::string> parts;
  if (!fs.filesystem.empty()) parts.push_back(PrintableText(fs.filesystem));
  if (!fs.label.empty()) {
    parts.push_back(FormatText(LoadText(IDS_LIST_LABEL).c_str(), PrintableText(fs.label).c_str()));
  }
  for (const MountedVolume& m : disk.use.mounted) {
    if (!with_mounts || m.volume != volume) continue;
    parts.push_back(
        FormatText(LoadText(IDS_LIST_MOUNTED_AT).c_str(), PrintableText(m.mount_point).c_str()));
  }
  if (parts.empty()) return std::string();
  std::string line = volume + ":";
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : " ") + parts[i];
  return line;
}

// What holds the disk besides its mounted volumes, and which programs keep a mounted
// volume busy: one line each, as a backup or restore would say why it refuses the disk.
std::vector<std::string> DiskUseLines(const DiskEntry& disk) {
  std::vector<std::string> lines;
  if (disk.with_rights) {
    std::string rest = disk.in_use_reasons;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      lines.push_back(PrintableText(rest.substr(0, end)));
      rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    return lines;
  }
  if (!disk.use.holders.empty()) {
    std::string names;
    for (const std::string& h : disk.use.holders) names += (names.empty() ? "" : ", ") + h;
    lines.push_back(FormatText(LoadText(IDS_HELD_BY_DEVICES).c_str(), names.c_str()));
  }
  for (const std::string& swap : disk.use.swap_volumes) {
    lines.push_back(FormatText(LoadText(IDS_HELD_AS_SWAP).c_str(), swap.c_str()));
  }
  if (disk.use.held_by_other_program) lines.push_back(LoadText(IDS_HELD_BY_OTHER_PROGRAM));
  return lines;
}

std::string InUseText(const DiskEntry& disk) {
  if (!disk.with_rights) return LoadText(IDS_INFO_NEEDS_ROOT);
  return LoadText(disk.in_use ? IDS_INFO_YES : IDS_INFO_NO);
}

// One row of the table per disk, its columns as wide as their widest cell, and under it the
// lines that say what its volumes hold and what uses it.
void PrintTable(const std::vector<DiskEntry>& disks) {
  using Row = std::vector<std::string>;
  std::vector<Row> rows = {{LoadText(IDS_LIST_HEAD_DISK), LoadText(IDS_LIST_HEAD_DEVICE),
                            LoadText(IDS_LIST_HEAD_SIZE), LoadText(IDS_LIST_HEAD_KIND),
                            LoadText(IDS_LIST_HEAD_VOLUMES), LoadText(IDS_LIST_HEAD_MODEL)}};
  for (const DiskEntry& disk : disks) {
    std::string volumes;
    for (const std::string& v : disk.volumes) volumes += (volumes.empty() ? "" : ",") + v;
    rows.push_back({std::to_string(disk.number), disk.description.device_path,
                    disk.size ? FormatSizeText(disk.size) : "?", KindText(disk.description.kind),
                    volumes.empty() ? LoadText(IDS_LIST_NO_VOLUME) : volumes,
                    PrintableText(disk.description.model)});
  }
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]) + 2);
  }
  auto print_row = [&widths](const Row& row) {
    std::string line;
    for (size_t c = 0; c + 1 < row.size(); ++c) line += Column(row[c], widths[c]);
    std::printf("%s%s\n", line.c_str(), row.back().c_str());
  };
  print_row(rows.front());
  const std::string indent(widths.front(), ' ');
  for (size_t d = 0; d < disks.size(); ++d) {
    const DiskEntry& disk = disks[d];
    print_row(rows[d + 1]);
    for (size_t i = 0; i < disk.volumes.size(); ++i) {
      const std::string line = VolumeFactsLine(disk, i, true);
      if (!line.empty()) std::printf("%s%s\n", indent.c_str(), line.c_str());
    }
    if (!disk.description.stable_path.empty()) {
      std::printf("%s%s\n", indent.c_str(),
                  FormatText(LoadText(IDS_LIST_STABLE_NAME).c_str(),
                             PrintableText(disk.description.stable_path).c_str())
                      .c_str());
    }
    if (disk.description.read_only) {
      std::printf("%s%s\n", indent.c_str(), LoadText(IDS_LIST_READ_ONLY).c_str());
    }
    for (const std::string& line : DiskUseLines(disk)) {
      std::printf("%s%s\n", indent.c_str(), line.c_str());
    }
    if (disk.in_use) {
      std::printf("%s%s %s\n", indent.c_str(), LoadText(IDS_INFO_IN_USE).c_str(),
                  LoadText(IDS_INFO_YES).c_str());
    }
  }
}

}  // namespace

int RunList(StorageSystem& storage, const Options& options) {
  const std::vector<DiskEntry> disks = TakeInventory(storage);
  if (options.json) {
    json list = json::array();
    for (const DiskEntry& disk : disks) list.push_back(DiskJson(disk));
    std::printf("%s\n", JsonText(list).c_str());
    return ExitSuccess;
  }
  if (disks.empty()) {
    std::fprintf(stderr, "%s\n", LoadText(IDS_LIST_NO_DISK).c_str());
  } else {
    PrintTable(disks);
  }
  // Said once under the table rather than as a blank in every row.
  if (!storage.CheckDiskAccess().ok()) {
    std::fprintf(stderr, "%s\n", LoadText(IDS_LIST_FACTS_NEED_ROOT).c_str());
  }
  return ExitSuccess;
}

namespace {

// The labels of info, whose values stand in one column.
constexpr int kFactLabels[] = {
    IDS_INFO_DISK,      IDS_INFO_DEVICE,    IDS_INFO_STABLE_NAME, IDS_INFO_MODEL,  IDS_INFO_KIND,
    IDS_INFO_REMOVABLE, IDS_INFO_READ_ONLY, IDS_INFO_SIZE,        IDS_INFO_IN_USE, IDS_INFO_VOLUMES,
    IDS_INFO_IMAGE,     IDS_INFO_FORM,      IDS_INFO_FILE,        IDS_INFO_LENGTH};

size_t FactLabelWidth() {
  size_t width = 0;
  for (int label : kFactLabels) width = std::max(width, DisplayWidth(LoadText(label)) + 1);
  return width;
}

// "Label:    value" with the values of all labels in one column.
void PrintFact(int label, const std::string& value) {
  std::printf("%s%s\n", Column(LoadText(label), FactLabelWidth()).c_str(), value.c_str());
}

std::string BytesText(uint64_t bytes) {
  return FormatText(LoadText(IDS_INFO_BYTES).c_str(), static_cast<unsigned long long>(bytes),
                    FormatSizeText(bytes).c_str());
}

// Whether the operand of info names an image file: a plain file that is no disk. Anything
// else (a partition, a device that is not offered) is judged as the transfers judge a DISK,
// by FindNamedDisk.
bool NamesImageFile(StorageSystem& storage, const std::string& operand) {
  uint64_t number = 0;
  if (operand.empty() || ParseDiskNumber(operand, &number)) return false;
  uint64_t length = 0;
  if (!storage.FileLength(operand, &length).ok()) return false;
  int disk = -1;
  std::string why;
  return !NamedDiskNumber(storage, operand, &disk, &why);
}

// The image as a restore would examine it; a file that cannot be used is refused as
// restore refuses it.
int RunImageInfo(const Options& options) {
  bool compressed = false;
  const StepResult step = ExamineImage(options.disk, &compressed);
  if (!step.ok()) {
    PrintStep(step);
    return ExitCodeOf(step);
  }
  const ImageForm form = ExaminedForm;
  const uint64_t length = ImageSize.load();
  if (options.json) {
    const json info = {{"image", options.disk},
                       {"form", ImageFormatName(form.format)},
                       {"file_length", form.file_length},
                       {"length_known", form.size_known},
                       {form.size_known ? "length" : "least_length", length}};
    std::printf("%s\n", JsonText(info).c_str());
    return ExitSuccess;
  }
  PrintFact(IDS_INFO_IMAGE, options.disk);
  PrintFact(IDS_INFO_FORM, ImageFormatName(form.format));
  PrintFact(IDS_INFO_FILE, BytesText(form.file_length));
  PrintFact(IDS_INFO_LENGTH, form.size_known
                                 ? BytesText(length)
                                 : FormatText(LoadText(IDS_INFO_LENGTH_UNKNOWN).c_str(),
                                              static_cast<unsigned long long>(length)));
  return ExitSuccess;
}

}  // namespace

int RunInfo(StorageSystem& storage, const Options& options) {
  if (NamesImageFile(storage, options.disk)) return RunImageInfo(options);
  DiskEntry disk;
  const int code = FindNamedDisk(storage, options.disk, &disk);
  if (code != ExitSuccess) return code;
  // A disk in use is described, with what uses it; one that cannot be opened or measured
  // with rights is a failure, as for every command.
  const MeasureOutcome outcome = disk.measurement.outcome;
  if (disk.with_rights && outcome != MeasureOutcome::Measured &&
      outcome != MeasureOutcome::LockRefused) {
    return ChooseDisk(storage, options.disk, &disk);
  }
  if (options.json) {
    std::printf("%s\n", JsonText(DiskJson(disk)).c_str());
    return ExitSuccess;
  }
  PrintFact(IDS_INFO_DISK, std::to_string(disk.number));
  PrintFact(IDS_INFO_DEVICE, disk.description.device_path);
  PrintFact(IDS_INFO_STABLE_NAME, PrintableText(StableDiskName(disk.description)));
  PrintFact(IDS_INFO_MODEL, disk.description.model.empty() ? LoadText(IDS_INFO_UNKNOWN)
                                                           : PrintableText(disk.description.model));
  PrintFact(IDS_INFO_KIND, KindText(disk.description.kind));
  PrintFact(IDS_INFO_REMOVABLE, LoadText(disk.description.removable ? IDS_INFO_YES : IDS_INFO_NO));
  PrintFact(IDS_INFO_READ_ONLY, LoadText(disk.description.read_only ? IDS_INFO_YES : IDS_INFO_NO));
  PrintFact(IDS_INFO_SIZE, BytesText(disk.size));
  PrintFact(IDS_INFO_IN_USE, InUseText(disk));
  std::string volumes;
  for (const std::string& v : disk.volumes) {
    volumes += (volumes.empty() ? "" : " ") + v;
    // Where the system has it mounted: a backup or restore unmounts it first.
    for (const MountedVolume& m : disk.use.mounted) {
      if (m.volume != v) continue;
      volumes +=
          " (" +
          FormatText(LoadText(IDS_LIST_MOUNTED_AT).c_str(), PrintableText(m.mount_point).c_str()) +
          ")";
    }
  }
  PrintFact(IDS_INFO_VOLUMES, volumes.empty() ? LoadText(IDS_INFO_NONE) : volumes);
  const std::string indent(FactLabelWidth(), ' ');
  for (size_t i = 0; i < disk.volumes.size(); ++i) {
    const std::string line = VolumeFactsLine(disk, i, false);
    if (!line.empty()) std::printf("%s%s\n", indent.c_str(), line.c_str());
  }
  for (const std::string& line : DiskUseLines(disk)) std::printf("%s\n", line.c_str());
  return ExitSuccess;
}

}  // namespace orvane::cli
