// Reading an image back for `verify`: the raw image chunk by chunk, the compressed image
// through the codec (its CRC-32 checked too), each handed to a DiskComparer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cli/disk_comparer.h"
#include "storage/storage_device.h"

namespace orvane::cli {

struct VerifyOutcome {
  bool differs = false;
  uint64_t disk_offset = 0;  // the first differing byte
  bool interrupted = false;
  Status failure;            // a read failed or the archive is damaged
};

// Both count `remaining` down from the image size as they compare.
VerifyOutcome VerifyRawImage(StorageSystem& storage, const std::string& path,
                             DiskComparer& comparer, std::atomic<uint64_t>& remaining);
VerifyOutcome VerifyCompressedImage(StorageSystem& storage, const std::string& path,
                                    DiskComparer& comparer, std::atomic<uint64_t>& remaining);

}  // namespace orvane::cli
