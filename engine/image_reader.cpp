/*
 * Picks the reader for a classified image: an unusable kind is refused first, then the format
 * alone decides. The limit goes only to the stream and gzip readers; the raw and ZIP readers are
 * given the file length or the entry's record instead.
 */
#include "engine/image_reader.h"

#include "engine/gzip_image_reader.h"
#include "engine/raw_image_reader.h"
#include "engine/stream_image_reader.h"
#include "engine/zip_entry_reader.h"

namespace orvane {

Status OpenImageReader(ByteStream& file, const ImageClass& image, uint64_t limit,
                       const ReaderBuffers& buffers, std::unique_ptr<ImageReader>* reader) {
  if (image.kind == ImageKind::NotUsable) {
    return Status::Error("the image file is not an image this program can read");
  }
  switch (image.format) {
    case ImageFormat::Raw:
      return NewRawImageReader(file, image.file_length, buffers, reader);
    case ImageFormat::Zip:
      return NewZipEntryReader(file, image.record, image.data_offset, buffers, reader);
    case ImageFormat::Xz:
    case ImageFormat::Zstd:
    case ImageFormat::Bzip2:
      return NewStreamImageReader(file, image, limit, buffers, reader);
    case ImageFormat::Gzip:
      return NewGzipImageReader(file, limit, buffers, reader);
  }
  // A format value matching no case ends here as an error.
  return Status::Error("the image file is not an image this program can read");
}

}  // namespace orvane
