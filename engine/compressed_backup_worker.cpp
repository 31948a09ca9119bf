// The compressed backup: the disk read exactly as the raw backup reads it (first part in
// chunks of at most 16 MiB, the gap skipped once, the tail), deflated into a ZIP archive
// with one entry. The archive is completed on every path, also after a failure or cancel.
#include <algorithm>
#include <memory>

#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "imageformat/codec.h"
#include "imageformat/zip_archive.h"

namespace orvane {

namespace {

// The disk side: the next chunk in the order the raw backup reads it. `left` is the
// counter's value: disk bytes not yet passed, gap included.
class DiskChunks {
 public:
  DiskChunks(uint64_t drive, uint64_t gap, uint64_t tail)
      : left_(drive), first_left_(drive - gap - tail), gap_(gap), tail_left_(tail) {}

  uint64_t left() const { return left_; }

  // Reads the next chunk into `buffer` and lowers the counter by it (and by the gap when
  // it is skipped). *got is 0 once the disk has been passed.
  Status ReadNext(DeviceHandle& disk, uint8_t* buffer, std::atomic<uint64_t>& counter,
                  uint32_t* got) {
    *got = 0;
    uint32_t len;
    bool first = first_left_ > 0;
    if (first) {
      len = static_cast<uint32_t>(std::min<uint64_t>(first_left_, TransferChunkSize));
    } else {
      if (!gap_done_) {
        gap_done_ = true;
        if (gap_ != 0) {
          Status s = disk.Seek(static_cast<int64_t>(gap_), SeekFrom::Current);
          if (!s.ok()) return s;
          left_ -= gap_;
          counter.store(left_);
        }
      }
      len = static_cast<uint32_t>(tail_left_);
    }
    if (len > 0) {
      Status s = ReadFully(disk, buffer, len, "read the disk");
      if (!s.ok()) return s;
    }
    (first ? first_left_ : tail_left_) -= len;
    left_ -= len;
    counter.store(left_);
    *got = len;
    return Status::Ok();
  }

 private:
  uint64_t left_;
  uint64_t first_left_;
  uint64_t gap_;
  uint64_t tail_left_;
  bool gap_done_ = false;
};

// Writes one output block to the image and, when verifying, reads it back and compares.
Status WriteOutputBlock(DeviceHandle& image, const uint8_t* block, uint32_t len,
                        uint8_t* verify_buffer, bool verify) {
  if (len == 0) return Status::Ok();
  Status s = WriteFully(image, block, len, "write the image file");
  if (s.ok() && verify) {
    s = ReadBackAndCompare(image, block, len, verify_buffer, "verify the image file");
  }
  return s;
}

// Deflates the disk into `image` after the local header. Returns the first failure or
// the cancel; `entry` receives the CRC-32 and the compressed size of what was written.
Status DeflateDisk(DeviceHandle& disk, DeviceHandle& image, DiskChunks& chunks,
                   ZipEntry* entry, uint8_t* in, uint8_t* out, uint8_t* verify_buffer) {
  const Codec& codec = ActiveCodec();
  std::unique_ptr<DeflateStream> deflater;
  Status s = codec.NewDeflateStream(&deflater);
  if (!s.ok()) return s;
  const bool verify = VerifyEnabled.load() != 0;

  CodecBuffers io;
  io.next_in = in;
  io.next_out = out;
  io.avail_out = TransferChunkSize;
  for (;;) {
    Gate gate = PollGate();
    if (gate == Gate::Cancelled) return Status::Error("cancelled by the user");
    if (gate == Gate::Paused) {
      SleepOneMillisecond();
      continue;
    }

    if (io.avail_in == 0 && chunks.left() != 0) {
      uint32_t got = 0;
      s = chunks.ReadNext(disk, in, BackupRemaining, &got);
      if (!s.ok()) return s;
      entry->crc32 = codec.Crc32(entry->crc32, in, got);
      io.next_in = in;
      io.avail_in = got;
    }

    const uint32_t in_before = io.avail_in, out_before = io.avail_out;
    const CodecResult result = deflater->Deflate(io, chunks.left() == 0);
    if (result == CodecResult::Error) return Status::Error("the compressor failed");
    const bool moved = io.avail_in != in_before || io.avail_out != out_before;

    if (result == CodecResult::StreamEnd || io.avail_out == 0) {
      const uint32_t len = TransferChunkSize - io.avail_out;
      s = WriteOutputBlock(image, out, len, verify_buffer, verify);
      if (!s.ok()) return s;
      entry->compressed_size += len;
      io.next_out = out;
      io.avail_out = TransferChunkSize;
    }
    if (result == CodecResult::StreamEnd) return Status::Ok();
    // Every call with input or output room moves something; one that does not would
    // repeat forever.
    if (!moved) return Status::Error("the compressor stopped making progress");
    SleepOneMillisecond();
  }
}

}  // namespace

void CompressedBackupWorker() {
  const uint64_t drive = DriveSize.load(), gap = GapSize.load(), tail = TailSize.load();
  BackupRemaining.store(drive);
  uint8_t* in = BackupInBuffer.data();
  uint8_t* out = DeflateOutBuffer.data();
  uint8_t* verify = VerifyBuffer.data();
  if (!in || !out || !verify || !DiskHandle) {
    MarkFailed(BackupRemaining, Status::Error(in && out && verify
                                                  ? "no disk is open"
                                                  : "no memory for the transfer buffers"));
    return;
  }
  BackupInBuffer.Clear();
  DeflateOutBuffer.Clear();
  VerifyBuffer.Clear();

  std::unique_ptr<DeviceHandle> image;
  Status s = Storage().OpenImageFile(ImagePath, FileMode::CreateAlways, &image);
  if (!s.ok()) {
    BackupImageCannotBeCreated(s);
    return;
  }

  ZipEntry entry;
  entry.name = EntryName(ImagePath);
  entry.modified = CurrentDosTimestamp();
  const bool geometry_fits = gap <= drive && tail <= drive - gap && tail <= TransferChunkSize;
  entry.uncompressed_size = geometry_fits ? drive - gap : 0;
  entry.zip64 = EntryNeedsZip64(drive, entry.uncompressed_size);

  s = WriteLocalHeader(*image, &entry);
  if (s.ok() && !geometry_fits) s = Status::Error("the planned gap and tail do not fit the drive");
  if (s.ok()) {
    DiskChunks chunks(drive, gap, tail);
    s = DeflateDisk(*DiskHandle, *image, chunks, &entry, in, out, verify);
  }
  if (!s.ok()) MarkFailed(BackupRemaining, s);

  // Trailer and patches describe whatever was written, so even a failed archive is a
  // closed one; the window deletes it.
  Status done = CompleteArchive(*image, entry);
  // The image counts as written only once it is on stable storage.
  if (done.ok()) done = image->Flush();
  Status closed = image->Close();
  if (done.ok()) done = closed;
  if (!done.ok() && TransferFailed.load() == 0) MarkFailed(BackupRemaining, done);
}

}  // namespace orvane
