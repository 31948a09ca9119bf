/*
 * Decides whether a file can be written to a card as an image, and keeps what was learned for the
 * operation that follows. ExamineImage classifies the file, checks its checksum file, and refuses
 * what is not usable with a line saying what the file is instead. Only a file that passes every
 * check reaches KeepExaminedImage, which fills ImageSize, CompressedSize, CompressedOffset and
 * ExaminedForm. Planning and reading the image rely on these values, so the examination must come
 * first.
 */
#include "commands/recovery_steps.h"
#include "commands/image_proof_step.h"
#include "engine/transfer_state.h"
#include "engine/image_file_probe.h"
#include "imageformat/archive_name.h"
#include "imageformat/image_probe.h"
#include "stream/exact_io.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {

// The string that says what a file that is not usable is, for reasons without figures.
int ReasonTextId(NotUsableReason reason) {
  // Reasons whose text needs figures are handled by NotUsableReasonText before it calls this; a
  // reason without a case here falls to the text for other ZIP records.
  switch (reason) {
    case NotUsableReason::Gzip:
      return IDS_NOT_USABLE_GZIP;
    case NotUsableReason::Xz:
      return IDS_NOT_USABLE_XZ;
    case NotUsableReason::Zstd:
      return IDS_NOT_USABLE_ZSTD;
    case NotUsableReason::Bzip2:
      return IDS_NOT_USABLE_BZIP2;
    case NotUsableReason::XzIndexUnreadable:
      return IDS_NOT_USABLE_XZ_INDEX;
    case NotUsableReason::ZstdFramesDamaged:
      return IDS_NOT_USABLE_ZSTD_FRAMES;
    case NotUsableReason::DataDescriptor:
      return IDS_NOT_USABLE_DATA_DESCRIPTOR;
    case NotUsableReason::Encrypted:
      return IDS_NOT_USABLE_ENCRYPTED;
    case NotUsableReason::SizesUnreadable:
      return IDS_NOT_USABLE_SIZES_UNREADABLE;
    case NotUsableReason::Unfinished:
      return IDS_NOT_USABLE_UNFINISHED;
    case NotUsableReason::EmptyEntry:
      return IDS_NOT_USABLE_EMPTY_ENTRY;
    case NotUsableReason::HeaderCut:
      return IDS_NOT_USABLE_HEADER_CUT;
    case NotUsableReason::EmptyArchive:
      return IDS_NOT_USABLE_EMPTY_ARCHIVE;
    case NotUsableReason::SplitArchive:
      return IDS_NOT_USABLE_SPLIT_ARCHIVE;
    case NotUsableReason::DirectoryMismatch:
      return IDS_NOT_USABLE_DIRECTORY_MISMATCH;
    case NotUsableReason::OtherZipRecord:
    default:
      return IDS_NOT_USABLE_OTHER_ZIP_RECORD;
  }
}

// One line in the current language naming what the file is.
std::string NotUsableReasonText(const ImageClass& image) {
  const ZipRecord& r = image.record;
  switch (image.reason) {
    case NotUsableReason::NotDeflated:
      // A stored entry has a text of its own; any other method is named by its number from the ZIP
      // record.
      if (r.method == zip::kMethodStored) return LoadText(IDS_NOT_USABLE_STORED);
      return FormatText(LoadText(IDS_NOT_USABLE_METHOD).c_str(), static_cast<unsigned>(r.method));
    case NotUsableReason::FieldsTooLong:
      return FormatText(LoadText(IDS_NOT_USABLE_FIELDS_TOO_LONG).c_str(),
                        static_cast<unsigned>(r.name_length), static_cast<unsigned>(r.extra_length));
    case NotUsableReason::Truncated:
      // The two figures are the bytes the record promises and those the file has after the data's
      // start: a file of 500,060 bytes with data at 60 and a compressed size of 1,000,000 shows
      // 1,000,000 and 500,000.
      return FormatText(LoadText(IDS_NOT_USABLE_TRUNCATED).c_str(),
                        static_cast<unsigned long long>(r.compressed_size),
                        static_cast<unsigned long long>(image.file_length - image.data_offset));
    default:
      return LoadText(ReasonTextId(image.reason));
  }
}

// A file taken for a raw image whose name says it is an archive: what it is instead, in
// one line, or "" when its name says nothing of the kind.
std::string ArchiveNameMismatch(const std::string& image_path) {
  const std::string ending = ArchiveEnding(image_path);
  // An ordinary name ends the check here, before the file is opened a second time.
  if (ending.empty()) return std::string();
  uint8_t start[512];
  uint32_t got = 0;
  std::unique_ptr<ByteStream> file;
  const bool read = Storage().OpenImageFile(image_path, FileMode::OpenExistingRead, &file).ok() &&
                    ReadUpTo(*file, start, sizeof start, &got).ok();
  // A file that cannot be read this time is still refused for its name, with the general wording.
  // LooksLikeText sees only the `got` bytes, as the file may be shorter than 512.
  const int what = read && LooksLikeText(start, got) ? IDS_CONTENT_IS_TEXT : IDS_CONTENT_IS_OTHER;
  return FormatText(LoadText(IDS_NOT_USABLE_NAME_SAYS_ARCHIVE).c_str(), ending.c_str(),
                    LoadText(what).c_str());
}

}  // namespace

// These names are fixed literals, the same in every language, and the caller need not free them.
const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Raw:
      return "raw";
    case ImageFormat::Zip:
      return "ZIP";
    case ImageFormat::Gzip:
      return "gzip";
    case ImageFormat::Xz:
      return "xz";
    case ImageFormat::Zstd:
      return "zstd";
    case ImageFormat::Bzip2:
      return "bzip2";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

StepResult ExamineImage(const std::string& image_path, bool* compressed) {
  *compressed = false;
  ImageClass image;
  Status s = ClassifyImageFile(Storage(), image_path, &image);
  // Nothing has been written: a FIFO or device under the image's name is no image, and a
  // file that cannot be read is refused as missing.
  if (s.not_a_file()) {
    return StepRefused(IDS_IMAGE_NOT_USABLE, LoadText(IDS_IMAGE_NOT_USABLE), BoxKind::Failure,
                       false, s.message());
  }
  if (!s.ok()) return StepStopped(IDS_FILE_NOT_FOUND, BoxKind::Failure, false, StepFailure::Refused, s);
  // The checksum file is asked before the kind of the file is judged, so its refusal takes
  // precedence over the one for an unusable format.
  const StepResult proof = CheckImageChecksumFile(image_path);
  if (!proof.ok()) return proof;
  if (image.kind == ImageKind::NotUsable) {
    return StepRefused(IDS_IMAGE_NOT_USABLE, LoadText(IDS_IMAGE_NOT_USABLE), BoxKind::Failure,
                       false, NotUsableReasonText(image));
  }
  // Only a raw image needs the look at its name: its content was not recognised as an archive, so
  // writing it would put the bytes on the card as they are.
  if (image.kind == ImageKind::Raw) {
    const std::string mismatch = ArchiveNameMismatch(image_path);
    if (!mismatch.empty()) {
      return StepRefused(IDS_IMAGE_NOT_USABLE, LoadText(IDS_IMAGE_NOT_USABLE), BoxKind::Failure,
                         false, mismatch);
    }
  }
  // Kept only now, so a refused file leaves the values of the image examined before it, and
  // `*compressed` stays false.
  KeepExaminedImage(image);
  *compressed = image.kind == ImageKind::Compressed;
  return StepOk();
}

void KeepExaminedImage(const ImageClass& image) {
  // Only a ZIP has a record that gives the place and length of its packed data. For the other
  // formats both values become 0, which also clears what an earlier ZIP left behind.
  const bool zip = image.kind == ImageKind::Compressed && image.format == ImageFormat::Zip;
  // A raw image is its own content, so its length is the file's and is always known. For a
  // compressed one, `size_known` tells whether the size can be relied on before the data is read.
  ImageSize = image.kind == ImageKind::Raw ? image.file_length : image.image_size;
  CompressedSize = zip ? image.record.compressed_size : 0;
  CompressedOffset = zip ? image.data_offset : 0;
  ExaminedForm.format = image.kind == ImageKind::Raw ? ImageFormat::Raw : image.format;
  ExaminedForm.size_known = image.kind == ImageKind::Raw || image.size_known;
  ExaminedForm.file_length = image.file_length;
}

}  // namespace orvane
