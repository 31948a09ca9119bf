// Builds without liblzma (Windows): an xz file is refused as a format this build cannot
// read.
#include "imageformat/stream_formats.h"

namespace orvane {

Status MeasureXzImage(ByteStream&, ImageClass* image) {
  *image = NotUsableImage(*image, NotUsableReason::Xz);
  return Status::Ok();
}

Status NewXzDecoder(std::unique_ptr<StreamDecoder>*) {
  return Status::Error("this program was built without xz support");
}

}  // namespace orvane
