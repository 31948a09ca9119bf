/*
 * Takes a volume from opening to ejection through one DeviceHandle, which SafelyRemoveDrive owns
 * and passes to each step in turn. The handle stays open until the end because the lock lasts only
 * as long as it does. Steps report failure as a bare bool, so a refused lock, dismount or eject
 * prints no error of its own.
 */
#include "storage/safe_removal.h"

#include <thread>

namespace orvane {

void SleepPause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

bool OpenDriveVolume(StorageSystem& storage, const std::string& volume,
                     std::unique_ptr<DeviceHandle>* handle, std::ostream& out) {
  // Emptied first, so that a refused drive type leaves the caller no earlier volume to act on.
  handle->reset();
  Access access;
  switch (storage.GetDriveType(volume)) {
    case DriveType::Removable:
    case DriveType::Fixed:
      access = Access::ReadWrite;
      break;
    case DriveType::CdRom:
      access = Access::Read;
      break;
    default:
      out << "Cannot eject. Drive type is incorrect.\n";
      return false;
  }
  Status s = storage.OpenVolume(volume, access, handle);
  if (!s.ok()) {
    handle->reset();
    PrintLastError("CreateFile", s, out);
    return false;
  }
  return true;
}

bool LockDriveVolume(DeviceHandle& volume, const PauseFunction& pause) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (volume.Lock().ok()) return true;
    // The second lock follows the dismount at once, without a pause or a new attempt.
    if (volume.LockRefusedWhileMounted() && volume.Dismount().ok() && volume.Lock().ok()) {
      return true;
    }
    // Also runs after the last refusal: a volume that stays busy costs 20 pauses of 500 ms, about
    // 10 seconds.
    pause(kLockRetryPause);
  }
  return false;
}

bool DismountDriveVolume(DeviceHandle& volume) { return volume.Dismount().ok(); }

bool AllowMediumRemoval(DeviceHandle& volume, bool prevent) {
  return volume.SetMediumRemoval(prevent).ok();
}

bool EjectMedium(DeviceHandle& volume) { return volume.EjectMedium().ok(); }

bool CloseDriveVolume(std::unique_ptr<DeviceHandle>* volume) {
  if (!*volume) return false;
  // The result is taken before reset() destroys the handle.
  const bool closed = (*volume)->Close().ok();
  volume->reset();
  return closed;
}

void PrintLastError(const std::string& text, const Status& status, std::ostream& out) {
  out << "Error " << status.code() << ": " << text << "\n";
}

bool SafelyRemoveDrive(StorageSystem& storage, const std::string& volume, std::ostream& out,
                       const PauseFunction& pause) {
  std::unique_ptr<DeviceHandle> handle;
  if (!OpenDriveVolume(storage, volume, &handle, out)) return false;
  bool removable = false, ejected = false;
  if (LockDriveVolume(*handle, pause) && DismountDriveVolume(*handle)) {
    // Set before the eject is tried, so a failed eject still reports the medium as removable.
    removable = true;
    if (AllowMediumRemoval(*handle, false) && EjectMedium(*handle)) ejected = true;
  }
  // Reached after a failed step too; a failed close suppresses both messages.
  if (!CloseDriveVolume(&handle)) return false;
  if (ejected) {
    out << "Media in Drive " << volume << " has been ejected safely.\n";
  } else if (removable) {
    out << "Media in Drive " << volume << " can be safely removed.\n";
  }
  return true;
}

}  // namespace orvane
