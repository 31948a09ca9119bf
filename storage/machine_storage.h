// The machine's own disks and volumes: the one way the program reaches a real card. Defined
// by the backend the build chose for the system (storage/linux, storage/win32); the
// simulated disks open through OpenSimulatedStorage (storage/simulated/simulated_storage.h).
#pragma once

#include <memory>

#include "storage/storage_device.h"

namespace orvane {

struct MachineStorageOptions {
  // Also number loop devices bound to a file (tests, demos). Only Linux has them; the
  // environment setting ORVANE_INCLUDE_LOOP=1 asks for them as well.
  bool include_loop = false;
};

// Opens the machine's storage system. Whether this process may open its disks is
// CheckDiskAccess's to answer: the storage is returned without those rights too.
Status OpenMachineStorage(const MachineStorageOptions& options,
                          std::unique_ptr<StorageSystem>* storage);

}  // namespace orvane
