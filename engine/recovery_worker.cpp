// The recovery: the image's bytes, as its reader gives them (raw, or inflated from a
// compressed image), put on the disk through the layout: the first part from offset 0, the
// gap skipped once, the tail on the disk's last bytes; each run read back and compared when
// verification is on. The card's first MiB goes last of all (engine/card_start.h), and only
// once the whole image has been read and found to be what it records (size, CRC-32). An
// image with a SHA-256 file beside it is checked against it whole before anything is
// written, and again while it is read.
#include <memory>

#include "engine/card_start.h"
#include "engine/decode_ahead.h"
#include "engine/disk_placement.h"
#include "engine/examined_image.h"
#include "engine/image_proof.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"

namespace orvane {

namespace {

void RecoverImage(bool compressed) {
  RecoveryRemaining.store(ImageCounterTotal());
  const ReaderBuffers buffers{RecoveryInBuffer.data(), InflateOutBuffer.data(),
                              compressed ? DecodeAheadBuffer() : nullptr};
  uint8_t* verify = VerifyBuffer.data();
  uint8_t* start = CardStartBuffer();
  if (!WorkerCanStart(RecoveryRemaining, {buffers.first, buffers.second, verify, start}) ||
      (compressed && !WorkerCanStart(RecoveryRemaining, {buffers.third}))) {
    return;
  }
  RecoveryInBuffer.Clear();
  InflateOutBuffer.Clear();
  VerifyBuffer.Clear();

  std::unique_ptr<ByteStream> image;
  if (!OpenRecoveryImage(&image)) return;

  TransferLayout layout;
  ImageExtent extent;
  std::unique_ptr<ImageReader> reader;
  ImageProof proof;
  Status s = proof.Open(ImagePath, *image);
  // An image that is not the one its SHA-256 file records, or does not fit the plan, never
  // touches the card.
  if (s.ok()) s = proof.CheckBeforeUse(ImagePath, buffers.first);
  if (s.ok()) s = ReadExaminedImage(proof.source(), compressed, buffers, &layout, &extent, &reader);
  if (s.ok()) {
    PrepareCardForWriting(*DiskHandle);
    DiskPlacement placement(*DiskHandle, layout,
                            HoldsCardStartBack(layout.first_part()) ? start : nullptr, verify,
                            VerifyEnabled.load() != 0, /*overlap=*/!compressed);
    // Where the image's length is not known the counter counts the file's bytes instead.
    std::atomic<uint64_t> placed_left{0};
    std::atomic<uint64_t>& counter = ExaminedForm.size_known ? RecoveryRemaining : placed_left;
    uint64_t taken = 0;
    s = TakeWholeImage(*reader, extent, [&](const uint8_t* data, uint32_t len) {
      Status placed = placement.Place(data, len, counter);
      if (placed.ok() && &counter != &RecoveryRemaining) {
        CountImageProgress(RecoveryRemaining, *reader, 0);
      }
      return placed;
    }, &taken);
    // Only an image read whole and found to be what it records, and the file its SHA-256
    // file names, gives the card its start.
    if (s.ok()) s = proof.Check();
    if (s.ok()) s = placement.Finish(counter, taken != layout.image_size());
    if (s.ok()) RecordImageLength(taken);
  }
  // The card counts as written only once its data is on the medium.
  if (s.ok()) s = DiskHandle->Flush();
  if (!s.ok()) MarkFailed(RecoveryRemaining, s);
  else RecoveryRemaining.store(0);
  reader.reset();  // a reader reading ahead lets go of the file first
  image->Close();
}

}  // namespace

void RawRecoveryWorker() { RecoverImage(false); }
void CompressedRecoveryWorker() { RecoverImage(true); }

}  // namespace orvane
