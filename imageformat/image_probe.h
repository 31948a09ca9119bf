// ProbeImageFile: decides whether an image file is a compressed image (a ZIP archive whose
// first entry is deflated and carries its sizes in the local header) and where its deflate
// data lies. Only the local header is read; the central directory never is.
#pragma once

#include <cstdint>
#include <string>

#include "imageformat/zip_record.h"
#include "storage/storage_device.h"

namespace orvane {

// Opens `path` for reading through `storage` and probes it. True when the file is a
// compressed image: `record` (cleared by the caller) then holds the local header, with the
// entry's 64-bit uncompressed_size and compressed_size, and *data_offset is the file offset
// of the first byte of deflate data. False for anything else, without a message: the file
// is then a raw image.
bool ProbeImageFile(StorageSystem& storage, const std::string& path, ZipRecord* record,
                    uint64_t* data_offset);

// The same on a handle positioned at the local header; leaves it at the deflate data.
bool ProbeImageHandle(DeviceHandle& file, ZipRecord* record, uint64_t* data_offset);

// Finds the ZIP64 extended information block in an extra field and takes both sizes from
// it. False when the field holds no such block with both sizes.
bool FindZip64Sizes(const uint8_t* extra, uint32_t extra_length, uint64_t* uncompressed,
                    uint64_t* compressed);

}  // namespace orvane
