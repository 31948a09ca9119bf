#include "commands/card_volumes.h"

#include <chrono>
#include <thread>

#include "engine/transfer_state.h"

namespace orvane {

std::vector<std::unique_ptr<DeviceHandle>> CardVolumeHandles;

Status TakeCardVolume(const std::string& name, std::unique_ptr<DeviceHandle>* volume) {
  Status s = Storage().OpenVolume(name, Access::ReadWrite, volume);
  if (!s.ok()) return s;
  Status locked;
  for (int attempt = 0; attempt < 20; ++attempt) {
    locked = (*volume)->Lock();
    if (locked.ok()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  Status dismounted = (*volume)->Dismount();
  if (!locked.ok() || !dismounted.ok()) {
    (*volume)->Close();
    volume->reset();
    return locked.ok() ? dismounted : locked;
  }
  return Status::Ok();
}

void ReleaseHeldVolumes() {
  if (VolumeHandle) {
    VolumeHandle->Unlock();
    VolumeHandle->Close();
    VolumeHandle.reset();
  }
  for (auto& volume : CardVolumeHandles) {
    volume->Unlock();
    volume->Close();
  }
  CardVolumeHandles.clear();
}

void RemoveCardSafely(const std::vector<std::string>& volumes) {
  for (const std::string& name : volumes) {
    std::unique_ptr<DeviceHandle> volume;
    if (!Storage().OpenVolume(name, Access::ReadWrite, &volume).ok()) continue;
    if (volume->Lock().ok() && volume->Dismount().ok() && volume->SetMediumRemoval(false).ok()) {
      volume->EjectMedium();
    }
    volume->Close();
  }
}

}  // namespace orvane
