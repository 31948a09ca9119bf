// The lines that say who uses a card that a command cannot take: under the "drive in use"
// box (115) or a command's failure text, in the user's language.
#pragma once

#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

// Who holds the disk: the devices built on it, its swap areas, another program, and, when
// nothing else is known, the volumes still mounted. One line each; empty when the system
// tells nothing.
std::string DiskUseText(const DiskUse& use);

// Text 115, then a blank line and DiskUseText when there is one.
std::string DriveInUseText(const DiskUse& use);

// "sdb1 (mounted at /media/card) is in use by bash (pid 1234), vim (pid 1240)."
std::string BusyVolumeText(const MountedVolume& volume, const std::vector<VolumeUser>& users);

}  // namespace orvane
