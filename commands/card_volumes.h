// The card's volumes held during a recovery, and their release: the file system must let
// go of every volume of the card before its disk is rewritten.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

// The card's volumes beyond the first (which is VolumeHandle), held locked and dismounted
// while a recovery writes the disk.
extern std::vector<std::unique_ptr<DeviceHandle>> CardVolumeHandles;

// Asked while a command waits: true when the user wants it to stop waiting.
using StopRequested = std::function<bool()>;

// Opens volume `name`, locks it (up to 20 attempts, half a second apart) and dismounts it;
// the dismount is asked even when the lock was refused. False when any of it failed, with
// nothing left open. Diagnostics go to `out`. Once `stop` answers true the pauses between
// attempts end at once, so the lock fails within moments.
bool TakeCardVolume(const std::string& name, std::unique_ptr<DeviceHandle>* volume,
                    std::ostream& out, const StopRequested& stop = StopRequested());

// Unlocks and closes VolumeHandle and every handle of CardVolumeHandles.
void ReleaseHeldVolumes();

// Ejects the card after an operation, volume by volume (SafelyRemoveDrive). Nothing is
// reported but the diagnostics on `out`.
void RemoveCardSafely(const std::vector<std::string>& volumes, std::ostream& out);

}  // namespace orvane
