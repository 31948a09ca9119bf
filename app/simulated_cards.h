// The simulated cards of --simulate and --demo. The simulated backend stands on the POSIX
// file layer: where it is not built, both requests fail with a message saying so.
#pragma once

#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

Status OpenSimulatedCards(const std::string& folder, std::unique_ptr<StorageSystem>* storage);
Status WriteDemoCardsInto(const std::string& folder);

}  // namespace orvane
