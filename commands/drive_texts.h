// The texts the window and the command line show for a drive: its list item and its size.
#pragma once

#include <cstdint>
#include <string>

#include "storage/drive_list.h"

namespace orvane {

// The drive list's item: "sdb1 Drive    (Disk 1) ", "E Drive    (Disk 1) ",
// "Unknown (Disk 2) ".
std::string DriveItemText(const DriveEntry& entry);

// "%.2fTB", "%.2fGB" or "%.2fMB" of the size in whole KiB (the remainder is dropped).
std::string FormatSizeText(uint64_t bytes);

}  // namespace orvane
