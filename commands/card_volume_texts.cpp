/*
 * Gathers what the system tells of a card's volumes and turns it into the lines and questions
 * shown to the user. DescribeCardVolumes joins names, file systems and mount points into facts,
 * CardVolumeLine makes one line of each, and the two question builders set those lines between
 * loaded texts. Volume names, labels, file systems and mount points pass through PrintableText on
 * the way.
 */
#include "commands/card_volume_texts.h"

#include <algorithm>

#include "resources/strings/string_table.h"
#include "storage/drive_information.h"

namespace orvane {

namespace {

bool IsMounted(const CardVolumeFacts& facts) { return !facts.mount_points.empty(); }

// The volumes one a line, indented under their heading.
std::string VolumeLines(const std::vector<CardVolumeFacts>& volumes, bool mounted_only) {
  // Each line brings its own leading line break, so the result is appended straight to a heading
  // and is empty when no volume qualifies.
  std::string lines;
  for (const CardVolumeFacts& facts : volumes) {
    if (mounted_only && !IsMounted(facts)) continue;
    lines += "\n  " + CardVolumeLine(facts);
  }
  return lines;
}

}  // namespace

std::vector<VolumeDescription> DescribeVolumes(StorageSystem& storage,
                                               const std::vector<std::string>& volumes) {
  std::vector<VolumeDescription> descriptions(volumes.size());
  for (size_t i = 0; i < volumes.size(); ++i) {
    if (!storage.DescribeVolume(volumes[i], &descriptions[i]).ok()) {
      // Clears whatever a failed call may have filled in. The entry itself stays, because callers
      // match descriptions to volumes by index.
      descriptions[i] = VolumeDescription();
    }
  }
  return descriptions;
}

std::vector<CardVolumeFacts> DescribeCardVolumes(StorageSystem& storage, int disk_number,
                                                 const std::vector<std::string>& volumes) {
  DiskUse use;
  if (!storage.FindDiskUse(disk_number, &use).ok()) use = DiskUse();
  // A held disk gets as many blank descriptions as there are volumes, so file_systems[i] below is
  // valid either way.
  const std::vector<VolumeDescription> file_systems =
      HeldByOthers(use) ? std::vector<VolumeDescription>(volumes.size())
                        : DescribeVolumes(storage, volumes);
  std::vector<CardVolumeFacts> facts;
  for (size_t i = 0; i < volumes.size(); ++i) {
    CardVolumeFacts volume{volumes[i], file_systems[i], {}};
    for (const MountedVolume& m : use.mounted) {
      if (m.volume == volumes[i]) volume.mount_points.push_back(m.mount_point);
    }
    facts.push_back(std::move(volume));
  }
  return facts;
}

std::string PrintableText(std::string text) {
  for (char& c : text) {
    // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
    // fall below 0x20 and be replaced.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

// Unknown parts are left out: sdb1 without a label, holding vfat and not mounted, gives `sdb1
// (vfat)`.
std::string CardVolumeLine(const CardVolumeFacts& facts) {
  std::string line = PrintableText(facts.volume);
  if (!facts.file_system.label.empty()) {
    line += " \"" + PrintableText(facts.file_system.label) + "\"";
  }
  if (!facts.file_system.filesystem.empty()) {
    line += " (" + PrintableText(facts.file_system.filesystem) + ")";
  }
  if (!IsMounted(facts)) return line;
  std::string places;
  for (const std::string& place : facts.mount_points) {
    places += (places.empty() ? "" : ", ") + PrintableText(place);
  }
  return FormatText(LoadText(IDS_CARD_VOLUME_MOUNTED_AT).c_str(), line.c_str(), places.c_str());
}

std::string RecoveryConfirmationText(const std::string& drive_name, const std::string& capacity,
                                     const std::vector<CardVolumeFacts>& volumes) {
  std::string text =
      FormatText(LoadText(IDS_RECOVERY_CONFIRM).c_str(), drive_name.c_str(), capacity.c_str());
  // Unmounted volumes are listed too, as the recovery erases them as well.
  text +=
      "\n\n" + (volumes.empty() ? LoadText(IDS_CARD_NO_VOLUMES)
                                : LoadText(IDS_CARD_VOLUMES_HEADING) + VolumeLines(volumes, false));
  return text + "\n\n" + LoadText(IDS_CARD_WILL_BE_ERASED);
}

std::string MountedCardBackupQuestion(const std::string& drive_name,
                                      const std::vector<CardVolumeFacts>& volumes) {
  // The caller must take an empty text as no question to ask.
  if (std::none_of(volumes.begin(), volumes.end(), IsMounted)) return std::string();
  return FormatText(LoadText(IDS_MOUNTED_CARD_BACKUP_QUESTION).c_str(), drive_name.c_str()) +
         VolumeLines(volumes, true) + "\n\n" + LoadText(IDS_MOUNTED_CARD_REMOUNT_PROMISE);
}

}  // namespace orvane
