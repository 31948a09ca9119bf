// Builds without libzstd (Windows): a Zstandard file is refused as a format this build cannot
// read.
#include "imageformat/stream_formats.h"

namespace orvane {

Status MeasureZstdImage(ByteStream&, ImageClass* image) {
  *image = NotUsableImage(*image, NotUsableReason::Zstd);
  return Status::Ok();
}

Status NewZstdDecoder(std::unique_ptr<StreamDecoder>*) {
  return Status::Error("this program was built without Zstandard support");
}

}  // namespace orvane
