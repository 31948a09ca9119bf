// The reader of a ZIP entry (imageformat/zip_layout.h): a deflated one inflated into blocks
// of TransferChunkSize, a stored one read as it is. At the end the entry's uncompressed size
// and CRC-32, as the probe found them (in its local header or the central directory), are
// checked.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image_reader.h"
#include "imageformat/zip_record.h"

namespace orvane {

// `entry` is the entry's local header with its 64-bit sizes, CRC-32 and method (deflate or
// stored); its data begins at `data_offset` in `file`. Deflated: the first buffer takes the
// deflate data read, the second (and the third in turn, where given) the inflated block
// given. Stored: both take the file's blocks in turn.
Status NewZipEntryReader(ByteStream& file, const ZipRecord& entry, uint64_t data_offset,
                         const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
