// What the questions say of a card's volumes: before a recovery, which volumes (by label,
// file system and mount point) will be erased; before a backup of a mounted card, that its
// volumes will be unmounted for the copy and mounted again afterwards. The facts come from
// the storage system (DescribeVolume, FindDiskUse), as `list` and `info` show them.
#pragma once

#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

// One volume of a card as the system tells it now.
struct CardVolumeFacts {
  std::string volume;                     // "sdb1", "E"
  VolumeDescription file_system;          // probed false when it could not be read
  std::vector<std::string> mount_points;  // where the system has it mounted; none: not mounted
};

// Each of `volumes`' file systems as `storage` describes it; not probed (probed false)
// where it cannot be read.
std::vector<VolumeDescription> DescribeVolumes(StorageSystem& storage,
                                               const std::vector<std::string>& volumes);

// The facts of `volumes` of disk `disk_number`, asked of `storage` now. The file systems of
// a disk that something else holds (HeldByOthers) are not read: a read of it could wait.
std::vector<CardVolumeFacts> DescribeCardVolumes(StorageSystem& storage, int disk_number,
                                                 const std::vector<std::string>& volumes);

// A label, mount point or model with its control characters (a line break in a label)
// shown as '?', so that it cannot break or forge the lines of a text; other bytes as
// they are.
std::string PrintableText(std::string text);

// `sdb1 "BOOT" (vfat) mounted at /media/tech/BOOT`: the volume, its label and file system
// where known, and where it is mounted (every place, comma-separated).
std::string CardVolumeLine(const CardVolumeFacts& facts);

// The confirmation before a recovery: question 111 with the drive's name and the capacity
// (the system's own text, first), then the card's volumes one a line (or that it holds
// none the system recognises), then that everything on the card will be erased.
std::string RecoveryConfirmationText(const std::string& drive_name, const std::string& capacity,
                                     const std::vector<CardVolumeFacts>& volumes);

// The question before a backup of a card whose volumes are mounted: the card by its name,
// its mounted volumes one a line, and that they will be unmounted for the copy and mounted
// again at the same places afterwards. Empty when none of `volumes` is mounted (nothing
// to ask).
std::string MountedCardBackupQuestion(const std::string& drive_name,
                                      const std::vector<CardVolumeFacts>& volumes);

}  // namespace orvane
