#include "commands/card_volumes.h"

#include "engine/transfer_state.h"
#include "storage/safe_removal.h"

namespace orvane {

std::vector<std::unique_ptr<DeviceHandle>> CardVolumeHandles;

bool TakeCardVolume(const std::string& name, std::unique_ptr<DeviceHandle>* volume,
                    std::ostream& out) {
  if (!OpenDriveVolume(Storage(), name, volume, out)) return false;
  const bool locked = LockDriveVolume(**volume);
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
