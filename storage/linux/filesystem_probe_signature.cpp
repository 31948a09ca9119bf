// The probe where libblkid is not built in: the program's own signature check, which tells
// whether a file system is there but not which.
#include <cstdint>

#include "storage/linux/filesystem_probe.h"
#include "storage/linux/filesystem_signature.h"

namespace orvane {

const bool kProbeNamesFilesystems = false;

bool ProbeFilesystem(int fd, FilesystemFacts* facts) {
  *facts = FilesystemFacts();
  uint8_t start[kSignatureProbeBytes] = {};
  size_t got = 0;
  if (!ReadDeviceStart(fd, start, sizeof start, &got)) return false;
  facts->found = HasFilesystemSignature(start, got);
  return true;
}

}  // namespace orvane
