// The storage system of a Windows machine: physical disks "\\.\PhysicalDrive0" to
// "\\.\PhysicalDrive9", volumes by drive letter ("\\.\E:"), image files by path.
#pragma once

#include <memory>

#include "storage/storage_device.h"

namespace orvane {

std::unique_ptr<StorageSystem> CreateWin32Storage();

}  // namespace orvane
