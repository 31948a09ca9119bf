// The reader of an image in a stream format (xz, Zstandard, bzip2: imageformat/
// stream_formats.h): the file read from its start and decoded into blocks of at most
// TransferChunkSize. An image of known size (an xz index, zstd frame headers) gives exactly
// that size; one of unknown size gives at most the limit it was opened with. Every check
// the format carries is its decoder's; the reader checks the length.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image_reader.h"

namespace orvane {

// `image` is a classified stream image; `file` is read from its start. The first buffer
// takes the compressed bytes read, the second (and the third in turn, where given) the
// decoded block given.
Status NewStreamImageReader(ByteStream& file, const ImageClass& image, uint64_t limit,
                            const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
