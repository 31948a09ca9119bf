/*
 * Streams a compressed image's deflate data through the codec and compares the decoded bytes with
 * the disk, one filled buffer at a time. The archive's own record supplies the compressed size
 * that limits the reading, and the uncompressed size and CRC-32 that the result is held to.
 * Decoded bytes pass the length check, then the CRC, then the comparer, and only then count down
 * `remaining`. A failure, a difference or an interrupt ends the work at once, so the CRC-32 is
 * judged only after the whole stream has matched the disk.
 */
#include "cli/system_services.h"
#include "cli/verify_image.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "imageformat/codec.h"
#include "imageformat/image_probe.h"

namespace orvane::cli {

namespace {

// Pads to eight digits, so 0x1A2B reads 00001A2B; with the terminator that takes 9 of the 16
// bytes.
std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

}  // namespace

// Decodes the whole stream: every byte is compared, the stream must hold exactly the
// entry's size, and the CRC-32 of what it holds must be the one the archive records.
VerifyOutcome VerifyCompressedImage(StorageSystem& storage, const std::string& path,
                                    DiskComparer& comparer, std::atomic<uint64_t>& remaining) {
  VerifyOutcome outcome;
  std::unique_ptr<ByteStream> image;
  outcome.failure = storage.OpenImageFile(path, FileMode::OpenExistingRead, &image);
  if (!outcome.failure.ok()) return outcome;
  uint64_t length = 0;
  ImageClass image_class;
  outcome.failure = storage.FileLength(path, &length);
  // No seek follows: the reads below go on from where this call leaves the stream.
  if (outcome.failure.ok()) outcome.failure = ClassifyImageHandle(*image, length, &image_class);
  if (!outcome.failure.ok()) return outcome;
  if (image_class.kind != ImageKind::Compressed) {
    outcome.failure = Status::Error(path + " is no longer a compressed image");
    return outcome;
  }
  const ZipRecord& record = image_class.record;
  uint8_t* in = RecoveryInBuffer.data();
  uint8_t* out = InflateOutBuffer.data();
  std::unique_ptr<InflateStream> stream;
  const Codec& codec = ActiveCodec();
  if (!in || !out) {
    outcome.failure = Status::Error("no memory for the transfer buffers");
    return outcome;
  }
  if (!(outcome.failure = codec.NewInflateStream(&stream)).ok()) return outcome;

  uint64_t deflate_left = record.compressed_size;
  uint64_t produced_total = 0;
  uint32_t crc = 0;
  CodecBuffers io;
  io.next_out = out;
  io.avail_out = TransferChunkSize;
  for (;;) {
    if (InterruptRequested()) {
      outcome.interrupted = true;
      return outcome;
    }
    if (io.avail_in == 0 && deflate_left > 0) {
      // Never asks beyond the entry's compressed size, so what follows it in the archive is not
      // fed to the decoder: 2.5 chunks are read as 1, 1 and 0.5.
      const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(deflate_left, TransferChunkSize));
      if (!(outcome.failure = ReadFully(*image, in, len, "read the image")).ok()) return outcome;
      deflate_left -= len;
      io.next_in = in;
      io.avail_in = len;
    }
    const uint32_t before_in = io.avail_in, before_out = io.avail_out;
    const CodecResult result = stream->Inflate(io);
    if (result == CodecResult::Error) {
      outcome.failure = Status::Error("the archive is damaged: its deflate data cannot be decoded");
      return outcome;
    }
    const bool full = io.avail_out == 0;
    if (full || result == CodecResult::StreamEnd) {
      const uint32_t produced = TransferChunkSize - io.avail_out;
      // Checked before the comparer sees the bytes: with 1000 declared and 600 done, a further 500
      // stops here.
      if (produced_total + produced > record.uncompressed_size) {
        outcome.failure = Status::Error("the archive is damaged: its data is longer than the " +
                                        std::to_string(record.uncompressed_size) +
                                        " bytes it declares");
        return outcome;
      }
      crc = codec.Crc32(crc, out, produced);
      outcome.failure = comparer.Compare(out, produced, &outcome.differs, &outcome.disk_offset);
      if (!outcome.failure.ok() || outcome.differs) return outcome;
      produced_total += produced;
      remaining.store(record.uncompressed_size - produced_total);
      io.next_out = out;
      io.avail_out = TransferChunkSize;
    }
    if (result == CodecResult::StreamEnd) break;
    // With no input taken, no output made and nothing left to read, the stream can never end.
    // `full` is needed because the reset above restores avail_out: a call that filled an empty
    // buffer without taking input would otherwise look idle.
    if (io.avail_in == before_in && io.avail_out == before_out && deflate_left == 0 && !full) {
      outcome.failure = Status::Error("the archive is damaged: its deflate data ends early");
      return outcome;
    }
  }
  // Too much data was caught in the loop, so this finds a stream that ended short.
  if (produced_total != record.uncompressed_size) {
    outcome.failure = Status::Error("the archive is damaged: it holds " +
                                    std::to_string(produced_total) + " of the " +
                                    std::to_string(record.uncompressed_size) + " bytes it declares");
  } else if (crc != record.crc32) {
    outcome.failure = Status::Error("the archive is damaged: CRC-32 " + Hex32(crc) +
                                    " where it records " + Hex32(record.crc32));
  }
  image->Close();
  return outcome;
}

}  // namespace orvane::cli
