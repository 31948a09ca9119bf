#include "engine/examined_image.h"

#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

namespace {

// The file classified again through the open handle, as the command did it.
Status ExamineAgain(ByteStream& file, ImageClass* image) {
  uint64_t length = 0;
  Status s = Storage().FileLength(ImagePath, &length);
  if (s.ok()) s = ClassifyImageHandle(file, length, image);
  if (!s.ok()) return s;
  if (image->kind != ImageKind::Compressed) {
    return Status::Error("the image file is no longer a compressed image");
  }
  if (image->record.uncompressed_size != ImageSize.load() ||
      image->record.compressed_size != CompressedSize.load() ||
      image->data_offset != CompressedOffset.load()) {
    return Status::Error("the compressed image changed since it was chosen");
  }
  return Status::Ok();
}

}  // namespace

Status ReadExaminedImage(ByteStream& file, bool compressed, const ReaderBuffers& buffers,
                         TransferLayout* layout, std::unique_ptr<ImageReader>* reader) {
  Status s = RecoveryLayout(ImageSize.load(), layout);
  if (!s.ok()) return s;
  ImageClass image;
  if (compressed) {
    s = ExamineAgain(file, &image);
    if (!s.ok()) return s;
  } else {
    image.kind = ImageKind::Raw;
    image.file_length = ImageSize.load();
    image.image_size = ImageSize.load();
  }
  return OpenImageReader(file, image, ImageSize.load(), buffers, reader);
}

}  // namespace orvane
