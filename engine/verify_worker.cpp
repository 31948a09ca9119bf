// The verification: the image read as its recovery reads it (engine/image_reader.h) and
// compared with the disk where the recovery put it (engine/transfer_layout.h); nothing is
// written. The first difference ends it: its disk offset goes to MismatchOffset, then the
// verification ends as failed, as a read failure, a damaged image or a cancel ends it.
#include <cstring>
#include <memory>
#include <string>

#include "engine/decode_ahead.h"
#include "engine/examined_image.h"
#include "engine/image_proof.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

namespace {

// The disk side: reads the disk runs of the image's blocks, in image order, and compares.
class DiskComparison {
 public:
  // `disk` is at offset 0; `scratch` takes each run read.
  DiskComparison(ByteStream& disk, const TransferLayout& layout, uint8_t* scratch)
      : disk_(disk), layout_(layout), scratch_(scratch) {}

  uint64_t compared() const { return compared_; }

  // Compares the image's next `len` bytes; a difference stores its disk offset in
  // MismatchOffset and fails.
  Status Compare(const uint8_t* data, uint32_t len) {
    for (const DiskRange& range : layout_.Split(compared_, len)) {
      if (position_ != range.disk_offset) {
        Status s = disk_.Seek(static_cast<int64_t>(range.disk_offset), SeekFrom::Begin);
        if (!s.ok()) return s;
        position_ = range.disk_offset;
      }
      Status s = ReadFully(disk_, scratch_, range.len, "read the disk");
      if (!s.ok()) return s;
      position_ += range.len;
      if (std::memcmp(data, scratch_, range.len) != 0) {
        uint32_t i = 0;
        while (data[i] == scratch_[i]) ++i;
        const uint64_t offset = range.disk_offset + i;
        MismatchOffset.store(offset);
        return Status::Error("the card differs from the image at disk offset " +
                             std::to_string(offset));
      }
      compared_ += range.len;
      data += range.len;
    }
    return Status::Ok();
  }

 private:
  ByteStream& disk_;
  const TransferLayout layout_;
  uint8_t* const scratch_;
  uint64_t position_ = 0;  // where the disk stands
  uint64_t compared_ = 0;  // image bytes found equal
};

void VerifyImage(bool compressed) {
  VerifyRemaining.store(ImageCounterTotal());
  // A compressed image is decoded a block ahead while the disk is read and compared.
  const ReaderBuffers buffers{RecoveryInBuffer.data(), InflateOutBuffer.data(),
                              compressed ? DecodeAheadBuffer() : nullptr};
  uint8_t* scratch = VerifyBuffer.data();
  if (!WorkerCanStart(VerifyRemaining, {buffers.first, buffers.second, scratch}) ||
      (compressed && !WorkerCanStart(VerifyRemaining, {buffers.third}))) {
    return;
  }

  std::unique_ptr<ByteStream> image;
  Status s = Storage().OpenImageFile(ImagePath, FileMode::OpenExistingRead, &image);
  if (!s.ok()) {
    MarkFailed(VerifyRemaining, s);
    return;
  }
  TransferLayout layout;
  ImageExtent extent;
  std::unique_ptr<ImageReader> reader;
  ImageProof proof;
  s = proof.Open(ImagePath, *image);
  if (s.ok()) s = proof.CheckBeforeUse(ImagePath, buffers.first);
  if (s.ok()) s = ReadExaminedImage(proof.source(), compressed, buffers, &layout, &extent, &reader);
  if (s.ok()) {
    DiskComparison comparison(*DiskHandle, layout, scratch);
    uint64_t taken = 0;
    s = TakeWholeImage(*reader, extent, [&](const uint8_t* data, uint32_t len) {
      Status compared = comparison.Compare(data, len);
      if (compared.ok()) {
        CountImageProgress(VerifyRemaining, *reader, extent.most - comparison.compared());
      }
      return compared;
    }, &taken);
    // The card matches the image; the image must also be the file its SHA-256 file names.
    if (s.ok()) s = proof.Check();
    if (s.ok()) RecordImageLength(taken);
  }
  if (!s.ok()) MarkFailed(VerifyRemaining, s);
  else VerifyRemaining.store(0);
  reader.reset();  // a reader reading ahead lets go of the file first
  image->Close();
}

}  // namespace

void RawVerifyWorker() { VerifyImage(false); }
void CompressedVerifyWorker() { VerifyImage(true); }

}  // namespace orvane
