// The texts the window and the command line show for a drive: its list item, the name a
// question gives the disk about to be overwritten, and its size.
#pragma once

#include <cstdint>
#include <string>

#include "storage/drive_list.h"

namespace orvane {

// The drive list's item.
// A disk known by a device node under /dev is listed as Linux names it, with what tells
// it from every other disk: "sdb1  SanDisk SDDR-113, 7.46GB, USB (Disk 1)", or by the disk's
// own name when it has no volume: "sdc  ATA WDC WD10EZEX, 931.51GB, internal (Disk 2)"; a
// write-protected card says so: "sdb1  SanDisk SDDR-113, 7.46GB, USB, read-only (Disk 1)".
// Every other disk (drive letters, simulated disks) keeps the window's item:
// "E Drive    (Disk 1) ", "Unknown (Disk 2) ".
std::string DriveItemText(const DriveEntry& entry);

// "USB", "SD/MMC", "internal", "loop"; empty when unknown.
std::string DiskKindText(DiskKind kind);

// What identifies a disk: "SanDisk SDDR-113, 7.46GB, USB" (model, size, kind; the parts the
// system does not know left out, a model that is a file path shortened to its name).
std::string DiskIdentityText(const DiskDescription& disk);

// The disk's own name: the last part of its device path ("sdb", "PhysicalDrive1").
std::string DiskNameText(const DiskDescription& disk);

// "%.2fTB", "%.2fGB" or "%.2fMB" of the size in whole KiB (the remainder is dropped).
std::string FormatSizeText(uint64_t bytes);

}  // namespace orvane
