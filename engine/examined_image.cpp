#include "engine/examined_image.h"

#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

namespace {

// The file classified again through the open handle, as the command did it: the same form,
// the same length or least length, and for a ZIP the same entry; where the length is not
// known, also the same file length, which the progress counts.
Status ExamineAgain(ByteStream& file, ImageClass* image) {
  uint64_t length = 0;
  Status s = Storage().FileLength(ImagePath, &length);
  if (s.ok()) s = ClassifyImageHandle(file, length, image);
  if (!s.ok()) return s;
  if (image->kind != ImageKind::Compressed) {
    return Status::Error("the image file is no longer a compressed image");
  }
  const ImageForm& form = ExaminedForm;
  const bool same_form = image->format == form.format && image->size_known == form.size_known &&
                         image->image_size == ImageSize.load() &&
                         (form.size_known || image->file_length == form.file_length);
  const bool same_entry = image->format != ImageFormat::Zip ||
                          (image->record.compressed_size == CompressedSize.load() &&
                           image->data_offset == CompressedOffset.load());
  if (!same_form || !same_entry) {
    return Status::Error("the compressed image changed since it was chosen");
  }
  return file.Seek(0, SeekFrom::Begin);  // the reader starts at the file's start
}

bool ExaminedSizeKnown(bool compressed) { return !compressed || ExaminedForm.size_known; }

}  // namespace

Status ExaminedImageLayout(bool compressed, TransferLayout* layout) {
  // An image of unknown length is laid out as one that fills the area it may be written to.
  return RecoveryLayout(
      ExaminedSizeKnown(compressed) ? ImageSize.load() : WritableImageSize(PlannedRecovery()),
      layout);
}

Status ReadExaminedImage(ByteStream& file, bool compressed, const ReaderBuffers& buffers,
                         TransferLayout* layout, ImageExtent* extent,
                         std::unique_ptr<ImageReader>* reader) {
  const bool size_known = ExaminedSizeKnown(compressed);
  Status s = ExaminedImageLayout(compressed, layout);
  if (!s.ok()) return s;
  extent->most = layout->image_size();
  extent->exact = size_known || layout->tail() != 0;
  ImageClass image;
  if (compressed) {
    s = ExamineAgain(file, &image);
    if (!s.ok()) return s;
  } else {
    image.kind = ImageKind::Raw;
    image.file_length = ImageSize.load();
    image.image_size = ImageSize.load();
  }
  return OpenImageReader(file, image, extent->most, buffers, reader);
}

uint64_t ImageCounterTotal(uint64_t image_size, const ImageForm& form) {
  if (form.size_known) return image_size;
  return form.file_length != 0 ? form.file_length : 1;
}

uint64_t ImageCounterTotal() { return ImageCounterTotal(ImageSize.load(), ExaminedForm); }

void CountImageProgress(std::atomic<uint64_t>& counter, const ImageReader& reader,
                        uint64_t image_left) {
  if (ExaminedForm.size_known) {
    counter.store(image_left);
    return;
  }
  const uint64_t file = ExaminedForm.file_length, read = reader.file_bytes_read();
  counter.store(read < file ? file - read : 1);
}

void RecordImageLength(uint64_t taken) {
  if (!ExaminedForm.size_known) ImageSize.store(taken);
}

}  // namespace orvane
