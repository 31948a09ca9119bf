/*
 * Keeps one list of a disk's mounts between the start and the end of a backup, then makes the
 * missing ones again. NoteCardMounts must run before the volumes are unmounted, since it records
 * what the system shows at that moment. RemountCardVolumes and ForgetCardMounts both leave the
 * list empty.
 */
#include "commands/card_remount.h"

#include <algorithm>
#include <vector>

#include "commands/card_volume_texts.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "storage/storage_device.h"

namespace orvane {

namespace {

struct NotedMounts {
  int disk_number = -1;
  std::vector<MountedVolume> mounts;
};

NotedMounts& Noted() {
  static NotedMounts noted;
  return noted;
}

// Volume and place must both match: a volume noted at two places and still mounted at one is
// mounted again at the other.
bool MountedNow(const DiskUse& now, const MountedVolume& mount) {
  return std::any_of(now.mounted.begin(), now.mounted.end(), [&](const MountedVolume& m) {
    return m.volume == mount.volume && m.mount_point == mount.mount_point;
  });
}

}  // namespace

void NoteCardMounts(int disk_number) {
  NotedMounts noted;
  noted.disk_number = disk_number;
  DiskUse use;
  // When the query fails the list stays empty, and the end has nothing to remount.
  if (Storage().FindDiskUse(disk_number, &use).ok()) noted.mounts = use.mounted;
  Noted() = std::move(noted);
}

bool CardMountsNoted() { return !Noted().mounts.empty(); }

std::string RemountCardVolumes() {
  const NotedMounts noted = std::move(Noted());
  // Emptied before the mounting, so a second call does nothing.
  Noted() = NotedMounts();
  if (noted.mounts.empty()) return std::string();
  DiskUse now;
  // Without an answer no mount counts as present, so each noted one is tried.
  if (!Storage().FindDiskUse(noted.disk_number, &now).ok()) now = DiskUse();
  std::string lines;
  for (const MountedVolume& mount : noted.mounts) {
    if (MountedNow(now, mount)) continue;
    const Status s = Storage().MountVolume(mount);
    if (s.ok()) continue;
    lines +=
        (lines.empty() ? "" : "\n") + FormatText(LoadText(IDS_VOLUME_NOT_MOUNTED_AGAIN).c_str(),
                                                 PrintableText(mount.volume).c_str(),
                                                 PrintableText(mount.mount_point).c_str(),
                                                 PrintableText(s.message()).c_str());
  }
  return lines;
}

void ForgetCardMounts() { Noted() = NotedMounts(); }

}  // namespace orvane
