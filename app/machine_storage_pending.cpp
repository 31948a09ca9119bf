// Stand-in until the block-device backend is built into the program: it reports that real
// disks cannot be opened, so the program never falls back to anything else on its own.
#include "app/machine_storage.h"

namespace orvane {

Status OpenMachineStorage(std::unique_ptr<StorageSystem>* storage) {
  storage->reset();
  return Status::Error(
      "This build of the program cannot open the machine's disks yet.\n\n"
      "Start it with --demo to try it on demo cards, or with --simulate FOLDER.");
}

}  // namespace orvane
