// The reader of a raw image: the file's first `size` bytes as they are, in blocks of
// TransferChunkSize read one block ahead on a thread of their own (engine/read_ahead.h), so
// that reading the next block overlaps the caller's writing of this one.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image_reader.h"

namespace orvane {

// `file` is at the image's start. A file that ends before `size` bytes fails at that block.
Status NewRawImageReader(ByteStream& file, uint64_t size, const ReaderBuffers& buffers,
                         std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
