#include "engine/image_reader.h"

#include "engine/raw_image_reader.h"
#include "engine/zip_entry_reader.h"

namespace orvane {

Status OpenImageReader(ByteStream& file, const ImageClass& image, const ReaderBuffers& buffers,
                       std::unique_ptr<ImageReader>* reader) {
  switch (image.kind) {
    case ImageKind::Raw:
      return NewRawImageReader(file, image.file_length, buffers, reader);
    case ImageKind::Compressed:
      return NewZipEntryReader(file, image.record, image.data_offset, buffers, reader);
    case ImageKind::NotUsable:
      break;
  }
  return Status::Error("the image file is not an image this program can read");
}

}  // namespace orvane
