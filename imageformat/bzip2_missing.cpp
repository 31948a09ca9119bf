// Builds without libbz2 (Windows): a bzip2 file is refused as a format this build cannot
// read.
#include "imageformat/stream_formats.h"

namespace orvane {

Status MeasureBzip2Image(ByteStream&, ImageClass* image) {
  *image = NotUsableImage(*image, NotUsableReason::Bzip2);
  return Status::Ok();
}

Status NewBzip2Decoder(std::unique_ptr<StreamDecoder>*) {
  return Status::Error("this program was built without bzip2 support");
}

}  // namespace orvane
