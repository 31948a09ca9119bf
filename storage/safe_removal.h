// Releasing a card's volume from the file system and ejecting the medium, through the
// storage interface. The texts go to a stream (standard output by default), which the
// program shows nowhere: they are diagnostics for whoever runs it from a terminal.
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

// A busy volume is asked this often, this far apart, before the lock counts as refused.
inline constexpr int kLockAttempts = 20;
inline constexpr std::chrono::milliseconds kLockRetryPause{500};

// How the lock waits between attempts; tests pass one that does not sleep.
using PauseFunction = std::function<void(std::chrono::milliseconds)>;
void SleepPause(std::chrono::milliseconds pause);

// Opens the volume for its drive type (removable or fixed: read/write; optical: read).
// Another type, or a volume that is gone, prints "Cannot eject. Drive type is incorrect."
// and opens nothing; a failed open prints the error. False when nothing was opened.
bool OpenDriveVolume(StorageSystem& storage, const std::string& volume,
                     std::unique_ptr<DeviceHandle>* handle, std::ostream& out = std::cout);
// Up to kLockAttempts locks, pausing after each refusal. Where a lock is refused while the
// volume is mounted, a refusal is followed by a dismount attempt (which itself fails while
// a program uses the file system), so a volume nobody uses is locked as on other systems.
bool LockDriveVolume(DeviceHandle& volume, const PauseFunction& pause = SleepPause);
bool DismountDriveVolume(DeviceHandle& volume);
bool AllowMediumRemoval(DeviceHandle& volume, bool prevent);
bool EjectMedium(DeviceHandle& volume);
// Closes the volume (its lock ends with it) and empties the pointer.
bool CloseDriveVolume(std::unique_ptr<DeviceHandle>* volume);
// "Error <code>: <text>".
void PrintLastError(const std::string& text, const Status& status, std::ostream& out = std::cout);

// Lock, dismount, allow removal and eject the volume, each step only after the one before
// succeeded, then close it and print what the user may do. False when the volume could not
// be opened or closed; true otherwise, even when it could not be ejected.
bool SafelyRemoveDrive(StorageSystem& storage, const std::string& volume,
                       std::ostream& out = std::cout, const PauseFunction& pause = SleepPause);

}  // namespace orvane
