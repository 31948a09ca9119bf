/*
 * Passes xz, Zstandard and bzip2 images on to the measuring and decoding functions of their
 * format; a build lacking a library links refusing versions of these, so neither switch needs
 * build conditions.
 */
#include "imageformat/stream_formats.h"

namespace orvane {

Status MeasureStreamImage(ByteStream& file, ImageClass* image) {
  switch (image->format) {
    case ImageFormat::Xz:
      return MeasureXzImage(file, image);
    case ImageFormat::Zstd:
      return MeasureZstdImage(file, image);
    case ImageFormat::Bzip2:
      return MeasureBzip2Image(file, image);
    // Raw, Zip and Gzip succeed with the image unchanged; so would a new stream format without a
    // case here, its length left unmeasured.
    default:
      return Status::Ok();  // measured by its own classification
  }
}

Status NewStreamDecoder(ImageFormat format, std::unique_ptr<StreamDecoder>* decoder) {
  switch (format) {
    case ImageFormat::Xz:
      return NewXzDecoder(decoder);
    case ImageFormat::Zstd:
      return NewZstdDecoder(decoder);
    case ImageFormat::Bzip2:
      return NewBzip2Decoder(decoder);
    // Raw, Zip and Gzip fail here, with *decoder left untouched.
    default:
      return Status::Error("the image file is not an image this program can read");
  }
}

}  // namespace orvane
