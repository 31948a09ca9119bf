// The simulated cards of --simulate and --demo.
#pragma once

#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

Status OpenSimulatedCards(const std::string& folder, std::unique_ptr<StorageSystem>* storage);
Status WriteDemoCardsInto(const std::string& folder);

}  // namespace orvane
