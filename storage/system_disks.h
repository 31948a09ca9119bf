// The one rule for "does this disk hold the running system": the drive list withholds such
// a disk, and every command refuses it, by number or by device path, on every backend.
#pragma once

#include <set>

#include "storage/storage_device.h"

namespace orvane {

// The disks under every excluded volume (the system drive and the current directory's),
// through all the extents of each, so that both disks of a mirrored system volume count,
// together with the disks the backend itself traces to the running system
// (StorageSystem::RunningSystemDisks). A volume whose extents cannot be read adds nothing
// here: the drive list counts such a volume for no disk either.
std::set<int> SystemDisks(StorageSystem& storage);

// True when disk `disk_number` is one of SystemDisks(storage). Asked afresh each time: the
// current directory may have moved onto a card since the list was filled.
bool HoldsRunningSystem(StorageSystem& storage, int disk_number);

}  // namespace orvane
