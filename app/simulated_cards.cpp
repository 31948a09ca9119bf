/*
 * Forwards both calls unchanged to the simulated storage and hands its status back to the caller.
 */
#include "app/simulated_cards.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane {

Status OpenSimulatedCards(const std::string& folder, std::unique_ptr<StorageSystem>* storage) {
  return OpenSimulatedStorage(folder, storage);
}

Status WriteDemoCardsInto(const std::string& folder) { return WriteDemoCards(folder); }

}  // namespace orvane
