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
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "imageformat/codec.h"
#include "imageformat/image_probe.h"

namespace orvane {

namespace {

// The disk side: places each inflated block, cutting it where the image's tail begins.
// With `held_start` the card's first CardStartSize bytes are kept there instead of written,
// until Finish writes them last.
class DiskPlacement {
 public:
  DiskPlacement(ByteStream& disk, uint64_t image_size, uint64_t gap, uint64_t tail,
                uint8_t* held_start, uint8_t* verify_buffer, bool verify, const Codec& codec)
      : disk_(disk), left_(image_size), gap_(gap), tail_(tail), held_start_(held_start),
        verify_buffer_(verify_buffer), verify_(verify), codec_(codec) {}

  // Bytes of the image not yet placed: written, or kept as the card's start.
  uint64_t left() const { return left_; }
  uint32_t crc32() const { return crc_; }

  // Places `produced` bytes of `block`; lowers the counter by what was written.
  Status Place(const uint8_t* block, uint32_t produced, std::atomic<uint64_t>& counter) {
    if (produced > left_) {
      return Status::Error("the compressed image holds more data than its header says");
    }
    uint64_t first = produced, tail_part = 0;
    if (left_ >= tail_ && left_ - tail_ < produced) {
      first = left_ - tail_;
      tail_part = produced - first;
    }
    Status s = Write(block, static_cast<uint32_t>(first), counter);
    if (s.ok() && tail_part > 0) {
      if (gap_ != 0) s = disk_.Seek(static_cast<int64_t>(gap_), SeekFrom::Current);
      if (s.ok()) s = Write(block + first, static_cast<uint32_t>(tail_part), counter);
    }
    return s;
  }

  // Writes the card's start kept back, once everything else is on the disk.
  Status Finish(std::atomic<uint64_t>& counter) {
    if (kept_ == 0) return Status::Ok();
    Status s = WriteCardStart(disk_, held_start_, verify_, verify_buffer_);
    if (!s.ok()) return s;
    kept_ = 0;
    counter.store(left_);
    return s;
  }

 private:
  Status Write(const uint8_t* data, uint32_t len, std::atomic<uint64_t>& counter) {
    if (len == 0) return Status::Ok();
    crc_ = codec_.Crc32(crc_, data, len);
    if (held_start_ && placed_ < CardStartSize) {
      const uint32_t keep = std::min(len, static_cast<uint32_t>(CardStartSize - placed_));
      std::memcpy(held_start_ + placed_, data, keep);
      placed_ += keep;
      kept_ += keep;
      left_ -= keep;
      data += keep;
      len -= keep;
      // The start is complete: the disk passes over it.
      if (placed_ == CardStartSize) {
        Status s = disk_.Seek(CardStartSize, SeekFrom::Current);
        if (!s.ok()) return s;
      }
      if (len == 0) return Status::Ok();
    }
    Status s = WriteFully(disk_, data, len, "write the disk");
    if (s.ok() && verify_) s = ReadBackAndCompare(disk_, data, len, verify_buffer_, "verify the disk");
    if (!s.ok()) return s;
    placed_ += len;
    left_ -= len;
    counter.store(left_ + kept_);
    return Status::Ok();
  }

  ByteStream& disk_;
  uint64_t left_;
  const uint64_t gap_;
  const uint64_t tail_;
  uint8_t* const held_start_;
  uint64_t placed_ = 0;  // bytes of the image placed so far
  uint64_t kept_ = 0;    // bytes kept in held_start_, not yet written
  uint8_t* verify_buffer_;
  const bool verify_;
  const Codec& codec_;
  uint32_t crc_ = 0;
};

// Inflates `compressed` bytes of deflate data from the image's current position onto the
// disk. Returns the first failure or the cancel.
Status InflateOntoDisk(ByteStream& image, uint64_t compressed, DiskPlacement& placement,
                       uint8_t* in, uint8_t* out) {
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
    if (placement.left() != 0) {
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
      s = placement.Place(out, TransferChunkSize - io.avail_out, RecoveryRemaining);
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
  const uint64_t size = ImageSize.load(), gap = GapSize.load(), tail = TailSize.load();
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
  Status s = ReadEntryHeader(*image, size, compressed, offset, &header);
  if (s.ok()) s = CheckRecoveryGeometry(size);

  const bool hold_start = s.ok() && HoldsCardStartBack(size - tail);
  DiskPlacement placement(*DiskHandle, size, gap, tail, hold_start ? start : nullptr, verify,
                          VerifyEnabled.load() != 0, ActiveCodec());
  if (s.ok()) s = InflateOntoDisk(*image, compressed, placement, in, out);
  if (s.ok() && placement.left() != 0) {
    s = Status::Error("the compressed data ended after " + std::to_string(size - placement.left()) +
                      " of " + std::to_string(size) + " bytes");
  }
  if (s.ok() && placement.crc32() != header.crc32) {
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
