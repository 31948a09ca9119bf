// The card's volumes held during a recovery, and their release: the file system must let
// go of every volume of the card before its disk is rewritten.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/storage_device.h"

namespace orvane {

// The card's volumes beyond the first (which is VolumeHandle), held locked and dismounted
// while a recovery writes the disk.
extern std::vector<std::unique_ptr<DeviceHandle>> CardVolumeHandles;

// Opens volume `name`, locks it (up to 20 attempts, half a second apart) and dismounts it;
// the dismount is asked even when the lock was refused. Either failing fails the whole.
Status TakeCardVolume(const std::string& name, std::unique_ptr<DeviceHandle>* volume);

// Unlocks and closes VolumeHandle and every handle of CardVolumeHandles.
void ReleaseHeldVolumes();

// Ejects the card after an operation, volume by volume: lock, dismount, allow removal and
// eject. Nothing is reported; a volume that is gone is passed over.
void RemoveCardSafely(const std::vector<std::string>& volumes);

}  // namespace orvane
