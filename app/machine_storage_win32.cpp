// The machine's disks on Windows: physical disks and volumes through the Win32 backend.
#include "app/machine_storage.h"
#include "storage/win32/win32_storage.h"

namespace orvane {

Status OpenMachineStorage(std::unique_ptr<StorageSystem>* storage) {
  std::unique_ptr<StorageSystem> win32_storage = CreateWin32Storage();
  Status access = win32_storage->CheckDiskAccess();
  if (!access.ok()) return access;
  *storage = std::move(win32_storage);
  return Status::Ok();
}

}  // namespace orvane
