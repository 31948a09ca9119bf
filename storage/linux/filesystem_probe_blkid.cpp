// The probe through libblkid's superblock chain: the type, label and UUID of the file
// system, on top of the program's own signature check.
#include <blkid/blkid.h>

#include <cstdint>

#include "storage/linux/filesystem_probe.h"
#include "storage/linux/filesystem_signature.h"

namespace orvane {

const bool kProbeNamesFilesystems = true;

namespace {

std::string Value(blkid_probe probe, const char* name) {
  const char* data = nullptr;
  size_t len = 0;
  if (blkid_probe_lookup_value(probe, name, &data, &len) != 0 || !data) return std::string();
  std::string text(data, len);
  while (!text.empty() && text.back() == '\0') text.pop_back();  // len counts the NUL
  return text;
}

}  // namespace

bool ProbeFilesystem(int fd, FilesystemFacts* facts) {
  *facts = FilesystemFacts();
  uint8_t start[kSignatureProbeBytes] = {};
  size_t got = 0;
  if (!ReadDeviceStart(fd, start, sizeof start, &got)) return false;
  // The own check first: libblkid declines a FAT boot sector that it takes for a partition
  // table, and such a disk must still count as carrying a file system.
  facts->found = HasFilesystemSignature(start, got);

  blkid_probe probe = blkid_new_probe();
  if (!probe) return true;
  if (blkid_probe_set_device(probe, fd, 0, 0) == 0 &&
      blkid_probe_enable_superblocks(probe, 1) == 0 &&
      blkid_probe_set_superblocks_flags(
          probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID) == 0) {
    switch (blkid_do_safeprobe(probe)) {
      case 0:
        facts->found = true;
        facts->type = Value(probe, "TYPE");
        facts->label = Value(probe, "LABEL");
        facts->uuid = Value(probe, "UUID");
        break;
      case -2:  // several superblocks that contradict each other: something is there
        facts->found = true;
        break;
      default:  // 1: nothing recognised; -1: the probe failed, the own check stands
        break;
    }
  }
  blkid_free_probe(probe);
  return true;
}

}  // namespace orvane
