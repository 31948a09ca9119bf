// Stand-in for the simulated cards while they are not built into storage/.
#include "storage/simulated/simulated_storage.h"

namespace orvane {

Status OpenSimulatedStorage(const std::string& folder, std::unique_ptr<StorageSystem>* storage) {
  (void)folder;
  storage->reset();
  return Status::Error("Simulated cards are not built into this program.");
}

Status WriteDemoCards(const std::string& folder) {
  (void)folder;
  return Status::Error("Simulated cards are not built into this program.");
}

}  // namespace orvane
