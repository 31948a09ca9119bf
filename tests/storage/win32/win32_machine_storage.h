// The machine's storage system as the program opens it: the Win32 backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "storage/machine_storage.h"

namespace orvane::testing {

inline std::unique_ptr<StorageSystem> Win32MachineStorage() {
  std::unique_ptr<StorageSystem> storage;
  const Status s = OpenMachineStorage(MachineStorageOptions(), &storage);
  if (!s.ok()) ADD_FAILURE() << s.message();
  return storage;
}

}  // namespace orvane::testing
