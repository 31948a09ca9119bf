/*
 * Turns what the storage system found out about a disk's or volume's users into lines for the
 * user. DriveInUseText builds on DiskUseText and adds the general sentence above it, while
 * BusyVolumeText names the programs that use one volume.
 */
#include "commands/disk_use_text.h"

#include "resources/strings/string_table.h"

namespace orvane {

namespace {

void AddLine(std::string* text, const std::string& line) {
  // The break goes before a line, not after it, so the text never ends in an empty line.
  if (!text->empty()) *text += "\n";
  *text += line;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

std::string DiskUseText(const DiskUse& use) {
  std::string text;
  if (!use.holders.empty()) {
    AddLine(&text, FormatText(LoadText(IDS_HELD_BY_DEVICES).c_str(), Joined(use.holders).c_str()));
  }
  for (const std::string& swap : use.swap_volumes) {
    AddLine(&text, FormatText(LoadText(IDS_HELD_AS_SWAP).c_str(), swap.c_str()));
  }
  if (use.held_by_other_program) AddLine(&text, LoadText(IDS_HELD_BY_OTHER_PROGRAM));
  // Mounted volumes are named only when no stronger holder was found; beside a swap area or
  // another program they would distract from the cause.
  if (text.empty()) {
    for (const MountedVolume& m : use.mounted) {
      AddLine(&text, FormatText(LoadText(IDS_VOLUME_MOUNTED_AT).c_str(), m.volume.c_str(),
                                m.mount_point.c_str()));
    }
  }
  return text;
}

std::string DriveInUseText(const DiskUse& use) {
  const std::string why = DiskUseText(use);
  // Without a known holder the blank line is left out too.
  return LoadText(IDS_DRIVE_IN_USE) + (why.empty() ? std::string() : "\n\n" + why);
}

std::string BusyVolumeText(const MountedVolume& volume, const std::vector<VolumeUser>& users) {
  std::vector<std::string> programs;
  for (const VolumeUser& user : users) {
    programs.push_back(user.program + " (pid " + std::to_string(user.pid) + ")");
  }
  return FormatText(LoadText(IDS_VOLUME_IN_USE_BY).c_str(), volume.volume.c_str(),
                    volume.mount_point.c_str(), Joined(programs).c_str());
}

}  // namespace orvane
