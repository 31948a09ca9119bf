/*
 * Puts the range of a backup or recovery into words and finds partitions or file systems that the
 * default range would cut off. Both searches read the start of the card or image, parse it with
 * ParseDiskContents and keep the areas that AreasReachingPast finds beyond the first part. Their
 * result feeds the refusal and question texts. Sizes come from shared engine state such as
 * BackupSize, TailSize and DriveSize, so the operation must be planned first. A search that cannot
 * read its source returns an empty list, just as when nothing is cut off.
 */
#include "commands/copied_range.h"

#include <algorithm>
#include <memory>

#include "commands/drive_texts.h"
#include "engine/examined_image.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// A size as the window shows sizes, or the exact count where that would read "0.00MB"
// (the tail of 512 bytes).
std::string SizeText(uint64_t bytes, Language language) {
  // The limit of 1 MiB lies well above the sizes that round to zero, so 512 KiB also reads as its
  // byte count, 524288, and not as 0.50MB.
  if (bytes < (1u << 20)) {
    return FormatText(LoadTextIn(IDS_BYTE_COUNT, language).c_str(), GroupedNumber(bytes).c_str());
  }
  return FormatSizeText(bytes);
}

// The first `len` bytes of `reader`'s image, or fewer where it ends first.
Status ReadImageStart(ImageReader& reader, std::vector<uint8_t>* start, size_t len) {
  start->clear();
  while (start->size() < len) {
    const uint8_t* data = nullptr;
    uint32_t got = 0;
    Status s = reader.Next(&data, &got);
    if (!s.ok()) return s;
    // Zero bytes with an Ok status is the end of the image; `start` then stays shorter than `len`
    // and the caller parses what there is.
    if (got == 0) break;
    // The last chunk may overshoot: with 1,000,000 of 1,048,576 bytes held, a chunk of 65,536
    // gives only 48,576.
    const size_t take = std::min<size_t>(got, len - start->size());
    start->insert(start->end(), data, data + take);
  }
  return Status::Ok();
}

std::string FirstAreaText(const std::vector<DiskArea>& areas) {
  // front() on an empty vector is undefined, so an empty list gives an empty name.
  return areas.empty() ? std::string() : DiskAreaText(areas.front());
}

// The image's first part: where its length shows only once it is read and a tail is
// planned, it must be the planned size.
std::string ImageHoldsText() {
  const uint64_t image = ExaminedForm.size_known ? ImageSize.load() : RecoverySize.load();
  return SizeText(image - TailSize.load(), CurrentLanguage());
}

}  // namespace

bool DefaultRange() { return StartupMode.load() == StartupModeDefault; }

std::string CopiedRangeText(uint64_t first_part, uint64_t tail, uint64_t card, Language language) {
  // Tested first because a tail can close the gap exactly: a first part of card - 512 bytes and a
  // tail of 512 make the whole card, not two parts.
  if (first_part + tail >= card) return LoadTextIn(IDS_RANGE_WHOLE_CARD, language);
  if (tail == 0) {
    return FormatText(LoadTextIn(IDS_RANGE_FIRST_PART, language).c_str(),
                      SizeText(first_part, language).c_str(), FormatSizeText(card).c_str());
  }
  return FormatText(LoadTextIn(IDS_RANGE_FIRST_AND_TAIL, language).c_str(),
                    SizeText(first_part, language).c_str(), SizeText(tail, language).c_str(),
                    FormatSizeText(card).c_str());
}

std::string BackupRangeText(Language language) {
  const uint64_t tail = TailSize.load();
  // BackupSize counts the tail too; it is taken off here because CopiedRangeText adds both parts
  // up again.
  return CopiedRangeText(BackupSize.load() - tail, tail, DriveSize.load(), language);
}

std::string RecoveryRangeText(Language language) {
  const uint64_t tail = TailSize.load();
  return CopiedRangeText(ImageSize.load() - tail, tail, DriveSize.load(), language);
}

std::string DiskAreaText(const DiskArea& area) {
  // Partition 0 marks a file system that lies on the disk without a partition. `end` is an offset
  // from the card's start, so it can be shown as a size.
  if (area.partition == 0) {
    return FormatText(LoadText(IDS_AREA_WHOLE_DISK_FS).c_str(), area.type.c_str(),
                      FormatSizeText(area.end).c_str());
  }
  return FormatText(LoadText(IDS_AREA_PARTITION).c_str(), area.partition, area.type.c_str(),
                    FormatSizeText(area.end).c_str());
}

std::vector<DiskArea> AreasTheBackupLeavesOut(int disk_number) {
  // GapSize is set by PlanOperation, so that step must have succeeded before. Testing it here
  // spares opening the card when nothing can be left out.
  if (!DefaultRange() || GapSize.load() == 0) return {};
  std::unique_ptr<DeviceHandle> disk;
  if (!Storage().OpenDisk(disk_number, &disk).ok()) return {};
  std::vector<uint8_t> start(kDiskContentsProbeSize);
  uint32_t got = 0;
  const Status read = ReadUpTo(*disk, start.data(), static_cast<uint32_t>(start.size()), &got);
  disk->Close();
  if (!read.ok()) return {};
  // Only the `got` bytes are parsed, since a read may end before the buffer is full.
  const DiskContents contents = ParseDiskContents(start.data(), got);
  // With a first part of 972.00MB, a partition ending at 1.00GB is reported and one ending at
  // 900.00MB is not.
  return AreasReachingPast(contents, BackupSize.load() - TailSize.load());
}

std::vector<DiskArea> AreasTheImageLacks(bool compressed) {
  // An image whose length shows only once it is read holds what it holds; with a tail it
  // must be the planned size, so its first part is known all the same.
  if (!DefaultRange() || (!ExaminedForm.size_known && TailSize.load() == 0)) return {};
  std::unique_ptr<ByteStream> file;
  if (!Storage().OpenImageFile(ImagePath, FileMode::OpenExistingRead, &file).ok()) return {};
  // The transfer buffers are free: no worker runs while a command checks its image.
  const ReaderBuffers buffers{RecoveryInBuffer.data(), InflateOutBuffer.data(), nullptr};
  if (!buffers.first || !buffers.second) return {};
  TransferLayout layout;
  ImageExtent extent;
  std::unique_ptr<ImageReader> reader;
  std::vector<uint8_t> start;
  Status s = ReadExaminedImage(*file, compressed, buffers, &layout, &extent, &reader);
  if (s.ok()) s = ReadImageStart(*reader, &start, kDiskContentsProbeSize);
  // The reader was made over `file`, so it is destroyed before the file closes. `start` holds its
  // own copy of the bytes and can be parsed afterwards.
  reader.reset();
  file->Close();
  if (!s.ok()) return {};
  return AreasReachingPast(ParseDiskContents(start.data(), start.size()), layout.first_part());
}

StepResult RangeLeavesOutRefusal(const std::vector<DiskArea>& areas) {
  return StepRefused(IDS_RANGE_LEAVES_DATA_OUT, LoadText(IDS_RANGE_LEAVES_DATA_OUT),
                     BoxKind::Failure, false,
                     FormatText(LoadText(IDS_REASON_RANGE_LEAVES_OUT).c_str(),
                                FirstAreaText(areas).c_str(), BackupRangeText().c_str()));
}

StepResult ImageLacksRefusal(const std::vector<DiskArea>& areas) {
  return StepRefused(IDS_IMAGE_LACKS_DATA, LoadText(IDS_IMAGE_LACKS_DATA), BoxKind::Failure, false,
                     FormatText(LoadText(IDS_REASON_IMAGE_LACKS).c_str(),
                                FirstAreaText(areas).c_str(), ImageHoldsText().c_str()));
}

std::string WholeCardQuestionText(const std::vector<DiskArea>& areas) {
  // What is left between the two parts is the amount the question names last: a card of
  // 1,073,741,824 bytes less 1,019,215,872 and a tail of 512 leaves 54,525,440, shown as 52.00MB.
  const uint64_t tail = TailSize.load(), first = BackupSize.load() - tail, card = DriveSize.load();
  return FormatText(LoadText(IDS_WHOLE_CARD_QUESTION).c_str(), FirstAreaText(areas).c_str(),
                    FormatSizeText(card).c_str(), BackupRangeText().c_str(),
                    SizeText(card - first - tail, CurrentLanguage()).c_str());
}

std::string ImageLacksQuestionText(const std::vector<DiskArea>& areas) {
  return FormatText(LoadText(IDS_IMAGE_LACKS_QUESTION).c_str(), FirstAreaText(areas).c_str(),
                    ImageHoldsText().c_str());
}

}  // namespace orvane
