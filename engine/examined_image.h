// A worker that reads the image the command examined (a recovery, a verification) reads it
// as the command found it: ImageSize bytes, raw, or a compressed entry of that size whose
// CompressedSize bytes of deflate data begin at CompressedOffset.
#pragma once

#include <memory>

#include "engine/image_reader.h"
#include "engine/transfer_layout.h"

namespace orvane {

// The layout the image is placed through (RecoveryLayout: the recovery's plan, which the
// image must fit) and the reader of ImagePath, open in `file` at its start. A compressed
// image is classified again through the open handle, so that a file replaced or cut since
// the command examined it is refused before anything is read from it.
Status ReadExaminedImage(ByteStream& file, bool compressed, const ReaderBuffers& buffers,
                         TransferLayout* layout, std::unique_ptr<ImageReader>* reader);

}  // namespace orvane
