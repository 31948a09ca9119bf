// The reader of a gzip image (imageformat/gzip_layout.h): every member in turn, its header
// read field by field, its raw deflate data inflated by the active codec into blocks of
// TransferChunkSize, its CRC-32 and ISIZE checked at its end. After the last member only
// zero bytes may follow (the padding gzip itself accepts); anything else is a failure.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image_reader.h"

namespace orvane {

// Reads `file` from its start. The image's size shows only at its end: `limit` is the most
// it may hold, and a longer stream fails before its surplus is given. The first buffer
// takes the file's bytes as read, the second (and the third in turn, where given) the
// inflated block given.
Status NewGzipImageReader(ByteStream& file, uint64_t limit, const ReaderBuffers& buffers,
                          std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
