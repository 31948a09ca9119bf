// list and info: the disks that may be copied, as the window's drive list offers them; info
// of an image file: its form and its length, or that the length shows only once it is read.
#include <cstdio>
#include <string>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "cli/disk_inventory.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"

namespace orvane::cli {

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// How the disk is attached, in words a script can rely on whatever the language.
std::string AttachmentJson(DiskKind kind) {
  switch (kind) {
    case DiskKind::Usb: return "\"usb\"";
    case DiskKind::SdMmc: return "\"sd\"";
    case DiskKind::Internal: return "\"internal\"";
    case DiskKind::Loop: return "\"loop\"";
    case DiskKind::Unknown: break;
  }
  return "null";
}

std::string JsonEntry(const DiskEntry& disk) {
  std::string volumes = "[";
  for (size_t i = 0; i < disk.volumes.size(); ++i) {
    volumes += (i ? ", " : "") + JsonString(disk.volumes[i]);
  }
  volumes += "]";
  std::string mounted = "[";
  for (size_t i = 0; i < disk.use.mounted.size(); ++i) {
    mounted += (i ? ", " : "") + std::string("{\"volume\": ") +
               JsonString(disk.use.mounted[i].volume) +
               ", \"mount_point\": " + JsonString(disk.use.mounted[i].mount_point) + "}";
  }
  mounted += "]";
  return "{\"disk\": " + std::to_string(disk.number) +
         ", \"device\": " + JsonString(disk.description.device_path) +
         ", \"volumes\": " + volumes + ", \"mounted\": " + mounted + ", \"size\": " + std::to_string(disk.size) +
         ", \"removable\": " + (disk.description.removable ? "true" : "false") +
         ", \"in_use\": " + (disk.in_use ? "true" : "false") +
         ", \"model\": " + (disk.description.model.empty() ? "null" : JsonString(disk.description.model)) +
         ", \"attached\": " + AttachmentJson(disk.description.kind) + "}";
}

}  // namespace

int RunList(StorageSystem& storage, const Options& options) {
  const std::vector<DiskEntry> disks = TakeInventory(storage);
  if (options.json) {
    std::printf("[");
    for (size_t i = 0; i < disks.size(); ++i) {
      std::printf("%s\n  %s", i ? "," : "", JsonEntry(disks[i]).c_str());
    }
    std::printf("%s]\n", disks.empty() ? "" : "\n");
    return ExitSuccess;
  }
  if (disks.empty()) {
    std::fprintf(stderr, "No disk that may be copied was found.\n");
    return ExitSuccess;
  }
  std::printf("%-5s %-22s %-10s %-10s %-16s %s\n", "DISK", "DEVICE", "SIZE", "KIND", "VOLUMES",
              "MODEL");
  for (const DiskEntry& disk : disks) {
    std::string volumes;
    for (const std::string& v : disk.volumes) volumes += (volumes.empty() ? "" : ",") + v;
    std::printf("%-5d %-22s %-10s %-10s %-16s %s\n", disk.number,
                disk.description.device_path.c_str(),
                disk.size ? FormatSizeText(disk.size).c_str() : "?",
                disk.in_use ? "in use" : disk.description.removable ? "removable" : "fixed",
                volumes.empty() ? "Unknown" : volumes.c_str(), disk.description.model.c_str());
  }
  return ExitSuccess;
}

namespace {

// Whether the operand of info names an image file: not a disk, and a file that exists.
bool NamesImageFile(StorageSystem& storage, const std::string& operand) {
  uint64_t number = 0;
  if (operand.empty() || ParseByteCount(operand, &number)) return false;
  DiskEntry entry;
  std::string why;
  if (ResolveDisk(storage, operand, &entry, &why) != Resolution::NoSuchDisk) return false;
  return storage.FileExists(operand);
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
  const auto length = static_cast<unsigned long long>(ImageSize.load());
  const auto file = static_cast<unsigned long long>(form.file_length);
  if (options.json) {
    std::printf("{\"image\": %s, \"form\": \"%s\", \"file_length\": %llu, "
                "\"length_known\": %s, \"%s\": %llu}\n",
                JsonString(options.disk).c_str(), ImageFormatName(form.format), file,
                form.size_known ? "true" : "false",
                form.size_known ? "length" : "least_length", length);
    return ExitSuccess;
  }
  std::printf("Image:     %s\n", options.disk.c_str());
  std::printf("Form:      %s\n", ImageFormatName(form.format));
  std::printf("File:      %llu bytes (%s)\n", file, FormatSizeText(form.file_length).c_str());
  if (form.size_known) {
    std::printf("Length:    %llu bytes (%s)\n", length, FormatSizeText(length).c_str());
  } else {
    std::printf("Length:    known only once the image has been read (at least %llu bytes)\n",
                length);
  }
  return ExitSuccess;
}

}  // namespace

int RunInfo(StorageSystem& storage, const Options& options) {
  if (NamesImageFile(storage, options.disk)) return RunImageInfo(options);
  DiskEntry disk;
  const int code = ChooseDisk(storage, options.disk, &disk);
  if (code != ExitSuccess) return code;
  if (options.json) {
    std::printf("%s\n", JsonEntry(disk).c_str());
    return ExitSuccess;
  }
  std::printf("Disk:      %d\n", disk.number);
  std::printf("Device:    %s\n", disk.description.device_path.c_str());
  std::printf("Model:     %s\n", disk.description.model.empty() ? "(unknown)"
                                                               : disk.description.model.c_str());
  std::printf("Removable: %s\n", disk.description.removable ? "yes" : "no");
  std::printf("Size:      %llu bytes (%s)\n", static_cast<unsigned long long>(disk.size),
              FormatSizeText(disk.size).c_str());
  std::printf("Volumes:  ");
  if (disk.volumes.empty()) std::printf(" none");
  for (const std::string& v : disk.volumes) {
    std::printf(" %s", v.c_str());
    // Where the system has it mounted: a backup or restore unmounts it first.
    for (const MountedVolume& m : disk.use.mounted) {
      if (m.volume == v) std::printf(" (mounted at %s)", m.mount_point.c_str());
    }
  }
  std::printf("\n");
  return ExitSuccess;
}

}  // namespace orvane::cli
