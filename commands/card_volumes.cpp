/*
 * Locks and dismounts a card's volumes and lets them go again. TakeCardVolume hands its caller an
 * open volume that is both locked and dismounted, or answers false. ReleaseHeldVolumes later
 * unlocks and closes what VolumeHandle and CardVolumeHandles hold; entries of that list must not
 * be null, as they are used untested.
 */
#include "commands/card_volumes.h"

#include <chrono>
#include <thread>

#include "engine/transfer_state.h"
#include "storage/safe_removal.h"

namespace orvane {

std::vector<std::unique_ptr<DeviceHandle>> CardVolumeHandles;

bool TakeCardVolume(const std::string& name, std::unique_ptr<DeviceHandle>* volume,
                    std::ostream& out, const StopRequested& stop) {
  if (!OpenDriveVolume(Storage(), name, volume, out)) return false;
  // The pause between lock attempts, in short steps so that a stop is heard at once.
  const PauseFunction pause = [&stop](std::chrono::milliseconds length) {
    constexpr std::chrono::milliseconds kStep{10};
    // Rounds up to whole steps: 25 ms sleeps three times, 30 ms. A stop cuts only this pause
    // short; the lock and dismount results still decide the answer.
    for (auto waited = std::chrono::milliseconds{0}; waited < length; waited += kStep) {
      if (stop && stop()) return;
      std::this_thread::sleep_for(kStep);
    }
  };
  const bool locked = LockDriveVolume(**volume, pause);
  // Tried even when the lock failed; success needs both.
  const bool dismounted = DismountDriveVolume(**volume);
  if (!locked || !dismounted) {
    CloseDriveVolume(volume);
    return false;
  }
  return true;
}

void ReleaseHeldVolumes() {
  if (VolumeHandle) {
    VolumeHandle->Unlock();
    CloseDriveVolume(&VolumeHandle);
  }
  for (auto& volume : CardVolumeHandles) {
    volume->Unlock();
    CloseDriveVolume(&volume);
  }
  CardVolumeHandles.clear();
}

void RemoveCardSafely(const std::vector<std::string>& volumes, std::ostream& out) {
  for (const std::string& name : volumes) SafelyRemoveDrive(Storage(), name, out);
}

}  // namespace orvane
