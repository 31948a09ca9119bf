// The Windows build has no simulated cards: the program works on the machine's disks only.
#include "app/simulated_cards.h"

namespace orvane {
namespace {
constexpr char kNotBuilt[] = "Simulated cards are not part of the Windows build.";
}  // namespace

Status OpenSimulatedCards(const std::string&, std::unique_ptr<StorageSystem>*) {
  return Status::Error(kNotBuilt);
}

Status WriteDemoCardsInto(const std::string&) { return Status::Error(kNotBuilt); }

}  // namespace orvane
