// The machine's own disks and volumes: the product's way to reach a real card.
#pragma once

#include <memory>

#include "storage/storage_device.h"

namespace orvane {

Status OpenMachineStorage(std::unique_ptr<StorageSystem>* storage);

}  // namespace orvane
