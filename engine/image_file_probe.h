// The probe of an image file named by its path: opened through the storage interface,
// measured, and classified by imageformat/image_probe.
#pragma once

#include <cstdint>
#include <string>

#include "imageformat/image_probe.h"
#include "storage/storage_device.h"

namespace orvane {

// Opens `path` through `storage`, takes its length and classifies it.
Status ClassifyImageFile(StorageSystem& storage, const std::string& path, ImageClass* result);

// True when `path` is a compressed image: `record` then holds its local header, with the
// entry's 64-bit uncompressed_size and compressed_size, and *data_offset is the file offset
// of the first byte of deflate data. False for a raw image, a file that is not usable and a
// file that cannot be read.
bool ProbeImageFile(StorageSystem& storage, const std::string& path, ZipRecord* record,
                    uint64_t* data_offset);

}  // namespace orvane
