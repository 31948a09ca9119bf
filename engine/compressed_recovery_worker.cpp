// The compressed recovery: the deflate data that the probe located is inflated and written
// to the disk as the raw recovery writes an image: the first part from offset 0, the gap
// skipped once where the image's tail begins, then the tail; the card's first MiB last of
// all (engine/card_start.h). What reaches the disk is checked against the archive's CRC-32
// and size before the recovery counts as a success, and before the card gets its start.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/card_start.h"
#include "engine/disk_placement.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "imageformat/codec.h"
#include "imageformat/image_probe.h"

namespace orvane {

namespace {

// Inflates `compressed` bytes of deflate data from the image's current position onto the
// disk. Returns the first failure or the cancel.
// *crc receives the CRC-32 of the bytes inflated.
Status InflateOntoDisk(ByteStream& image, uint64_t compressed, DiskPlacement& placement,
                       uint8_t* in, uint8_t* out, uint32_t* crc) {
  std::unique_ptr<InflateStream> inflater;
  Status s = ActiveCodec().NewInflateStream(&inflater);
  if (!s.ok()) return s;

  uint64_t compressed_left = compressed;
  CodecBuffers io;
  io.next_in = in;
  io.next_out = out;
  io.avail_out = TransferChunkSize;
  for (;;) {
    // Once every byte is on the disk the calls left only drive the decoder to the end of its
    // stream: no check point then, so a pause cannot hold a worker whose counter is zero.
    if (placement.unplaced() != 0) {
      s = PassGate();
      if (!s.ok()) return s;
    }

    if (io.avail_in == 0 && compressed_left > 0) {
      const auto len = static_cast<uint32_t>(std::min<uint64_t>(compressed_left, TransferChunkSize));
      s = ReadFully(image, in, len, "read the image file");
      if (!s.ok()) return s;
      compressed_left -= len;
      io.next_in = in;
      io.avail_in = len;
    }

    const uint32_t in_before = io.avail_in, out_before = io.avail_out;
    const CodecResult result = inflater->Inflate(io);
    if (result == CodecResult::Error) return Status::Error("the compressed data is damaged");
    const bool moved = io.avail_in != in_before || io.avail_out != out_before;

    if (result == CodecResult::StreamEnd || io.avail_out == 0) {
      const uint32_t produced = TransferChunkSize - io.avail_out;
      if (produced > placement.unplaced()) {
        return Status::Error("the compressed image holds more data than its header says");
      }
      *crc = ActiveCodec().Crc32(*crc, out, produced);
      s = placement.Place(out, produced, RecoveryRemaining);
      if (!s.ok()) return s;
      io.next_out = out;
      io.avail_out = TransferChunkSize;
    }
    if (result == CodecResult::StreamEnd) return Status::Ok();
    if (!moved) {
      // With room for output, the decoder stalls only when its input is used up.
      return Status::Error("the compressed data ends before its deflate stream does");
    }
    SleepOneMillisecond();
  }
}

// The file classified again through the open handle, as the command did: the CRC-32 to
// check against, and proof that the file is still the one the command examined.
Status ReadEntryHeader(ByteStream& image, uint64_t size, uint64_t compressed, uint64_t offset,
                       ZipRecord* header) {
  uint64_t length = 0;
  Status s = Storage().FileLength(ImagePath, &length);
  ImageClass now;
  if (s.ok()) s = ClassifyImageHandle(image, length, &now);
  if (!s.ok()) return s;
  if (now.kind != ImageKind::Compressed) {
    return Status::Error("the image file is no longer a compressed image");
  }
  if (now.record.uncompressed_size != size || now.record.compressed_size != compressed ||
      now.data_offset != offset) {
    return Status::Error("the compressed image changed since it was chosen");
  }
  *header = now.record;
  return image.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
}

}  // namespace

void CompressedRecoveryWorker() {
  const uint64_t size = ImageSize.load();
  const uint64_t compressed = CompressedSize.load(), offset = CompressedOffset.load();
  RecoveryRemaining.store(size);
  uint8_t* in = RecoveryInBuffer.data();
  uint8_t* out = InflateOutBuffer.data();
  uint8_t* verify = VerifyBuffer.data();
  uint8_t* start = CardStartBuffer();
  if (!WorkerCanStart(RecoveryRemaining, {in, out, verify, start})) return;
  RecoveryInBuffer.Clear();
  InflateOutBuffer.Clear();
  VerifyBuffer.Clear();

  std::unique_ptr<ByteStream> image;
  if (!OpenRecoveryImage(&image)) return;

  ZipRecord header{};
  TransferLayout layout;
  Status s = ReadEntryHeader(*image, size, compressed, offset, &header);
  if (s.ok()) s = RecoveryLayout(size, &layout);

  const bool hold_start = s.ok() && HoldsCardStartBack(layout.first_part());
  DiskPlacement placement(*DiskHandle, layout, hold_start ? start : nullptr, verify,
                          VerifyEnabled.load() != 0);
  uint32_t crc = 0;
  if (s.ok()) s = InflateOntoDisk(*image, compressed, placement, in, out, &crc);
  if (s.ok() && placement.unplaced() != 0) {
    s = Status::Error("the compressed data ended after " +
                      std::to_string(size - placement.unplaced()) + " of " + std::to_string(size) +
                      " bytes");
  }
  if (s.ok() && crc != header.crc32) {
    s = Status::Error("the data does not match the image's CRC-32: the image is damaged");
  }
  // Only an image that decoded whole and matches its CRC-32 gives the card its start.
  if (s.ok()) s = placement.Finish(RecoveryRemaining);
  // The card counts as written only once its data is on the medium.
  if (s.ok()) s = DiskHandle->Flush();
  if (!s.ok()) MarkFailed(RecoveryRemaining, s);
  image->Close();
}

}  // namespace orvane
