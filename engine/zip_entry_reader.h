// The reader of a compressed image: the one deflated entry of a ZIP archive
// (imageformat/zip_layout.h), inflated into blocks of TransferChunkSize. At the stream's end
// the entry's uncompressed size and CRC-32, as its local header records them, are checked.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image_reader.h"
#include "imageformat/zip_record.h"

namespace orvane {

// `entry` is the entry's local header with its 64-bit sizes; its deflate data begins at
// `data_offset` in `file`. The first buffer takes the deflate data read, the second the
// inflated block given.
Status NewZipEntryReader(ByteStream& file, const ZipRecord& entry, uint64_t data_offset,
                         const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
