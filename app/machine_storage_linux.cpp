// The machine's disks on Linux: the block-device backend.
#include "app/machine_storage.h"
#include "storage/linux/linux_storage.h"

namespace orvane {

Status OpenMachineStorage(std::unique_ptr<StorageSystem>* storage) {
  auto linux_storage = std::make_unique<linux_storage::LinuxStorage>();
  Status access = linux_storage->CheckDiskAccess();
  if (!access.ok()) return access;
  *storage = std::move(linux_storage);
  return Status::Ok();
}

}  // namespace orvane
