// The compressed backup: the disk read exactly as the raw backup reads it (first part in
// chunks of at most 16 MiB, the gap skipped once, the tail), deflated into a ZIP archive
// with one entry. The archive is completed on every path, also after a failure or cancel.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/read_ahead.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "imageformat/codec.h"
#include "imageformat/zip_archive.h"

namespace orvane {

namespace {

// The disk side: the chunks in the order the raw backup reads them, read one chunk ahead
// on the reader's thread so that reading overlaps compressing.
class DiskChunks {
 public:
  DiskChunks(DeviceHandle& disk, uint64_t drive, uint64_t gap, uint64_t tail, uint8_t* buffer,
             uint8_t* spare)
      : reader_(disk, buffer, spare), left_(drive), gap_(gap) {
    const uint64_t first = drive - gap - tail;
    for (uint64_t at = 0; at < first; at += TransferChunkSize) {
      chunks_.push_back({0, static_cast<uint32_t>(std::min<uint64_t>(first - at, TransferChunkSize))});
    }
    first_count_ = chunks_.size();
    if (tail != 0) chunks_.push_back({gap, static_cast<uint32_t>(tail)});
  }

  Status Start() {
    Status s = reader_.Start();
    if (s.ok() && !chunks_.empty()) reader_.Queue(chunks_[0].skip, chunks_[0].len);
    return s;
  }

  // Disk bytes not yet passed, gap included: the counter's value.
  uint64_t left() const { return left_; }

  // Gives the next chunk and lowers the counter by it, and by the gap when the gap is
  // passed. *len is 0 once the disk has been passed (nothing is read then).
  Status Next(const uint8_t** data, uint32_t* len, std::atomic<uint64_t>& counter) {
    *len = 0;
    if (next_ == first_count_ && gap_ != 0) {
      left_ -= std::min(left_, gap_);
      counter.store(left_);
    }
    if (next_ == chunks_.size()) {
      left_ = 0;
      counter.store(0);
      ++next_;
      return Status::Ok();
    }
    // The chunk before this one has been used up: its buffer may take the one after.
    if (next_ + 1 < chunks_.size()) reader_.Queue(chunks_[next_ + 1].skip, chunks_[next_ + 1].len);
    Status s = reader_.Next(data);
    if (!s.ok()) return s;
    *len = chunks_[next_].len;
    ++next_;
    left_ -= std::min<uint64_t>(left_, *len);
    counter.store(left_);
    return Status::Ok();
  }

 private:
  struct Chunk {
    uint64_t skip;  // disk bytes passed over before the chunk
    uint32_t len;
  };
  ReadAhead reader_;
  std::vector<Chunk> chunks_;
  size_t first_count_ = 0;
  size_t next_ = 0;
  uint64_t left_;
  uint64_t gap_;
};

// The image side: deflate output gathered in 16 MiB blocks. The first block carries the
// local header in front of the deflate data, so every full block starts on an aligned file
// offset and can bypass the system's cache.
class OutputBlocks {
 public:
  OutputBlocks(DeviceHandle& image, uint8_t* buffer, uint8_t* verify_buffer, bool verify)
      : image_(image), buffer_(buffer), verify_buffer_(verify_buffer), verify_(verify) {}

  // Places the local header's bytes at the front of the first block, when the header starts
  // at an aligned offset (it starts at 0 in a new file).
  void LeadWithHeader(const ZipEntry& entry) {
    if (entry.local_header_offset % kDirectAlignment != 0) return;
    lead_ = EncodeLocalHeader(entry, buffer_);
    lead_offset_ = entry.local_header_offset;
  }

  void Reset(CodecBuffers& io) const {
    io.next_out = buffer_ + lead_;
    io.avail_out = TransferChunkSize - lead_;
  }

  // Writes the block the codec filled (and reads it back when verifying); returns the
  // deflate bytes it held in *deflated.
  Status Write(CodecBuffers& io, uint64_t* deflated) {
    const uint32_t len = TransferChunkSize - io.avail_out;
    *deflated = len - lead_;
    Status s;
    if (lead_ != 0) s = image_.Seek(static_cast<int64_t>(lead_offset_), SeekFrom::Begin);
    if (s.ok()) s = WriteFully(image_, buffer_, len, "write the image file");
    if (s.ok() && verify_) {
      s = ReadBackAndCompare(image_, buffer_, len, verify_buffer_, "verify the image file");
    }
    lead_ = 0;
    Reset(io);
    return s;
  }

 private:
  DeviceHandle& image_;
  uint8_t* buffer_;
  uint8_t* verify_buffer_;
  bool verify_;
  uint32_t lead_ = 0;  // header bytes in front of the first block's deflate data
  uint64_t lead_offset_ = 0;
};

// Deflates the disk into `image` after the local header. Returns the first failure or the
// cancel; `entry` receives the CRC-32 and the size of the deflate data written.
Status DeflateDisk(DiskChunks& chunks, OutputBlocks& blocks, ZipEntry* entry) {
  const Codec& codec = ActiveCodec();
  std::unique_ptr<DeflateStream> deflater;
  Status s = codec.NewDeflateStream(&deflater);
  if (s.ok()) s = chunks.Start();
  if (!s.ok()) return s;

  CodecBuffers io;
  blocks.Reset(io);
  for (;;) {
    Gate gate = PollGate();
    if (gate == Gate::Cancelled) return Status::Error("cancelled by the user");
    if (gate == Gate::Paused) {
      SleepOneMillisecond();
      continue;
    }

    if (io.avail_in == 0 && chunks.left() != 0) {
      const uint8_t* data = nullptr;
      uint32_t len = 0;
      s = chunks.Next(&data, &len, BackupRemaining);
      if (!s.ok()) return s;
      entry->crc32 = codec.Crc32(entry->crc32, data, len);
      io.next_in = data;
      io.avail_in = len;
    }

    const uint32_t in_before = io.avail_in, out_before = io.avail_out;
    const CodecResult result = deflater->Deflate(io, chunks.left() == 0);
    if (result == CodecResult::Error) return Status::Error("the compressor failed");
    const bool moved = io.avail_in != in_before || io.avail_out != out_before;

    if (result == CodecResult::StreamEnd || io.avail_out == 0) {
      uint64_t deflated = 0;
      s = blocks.Write(io, &deflated);
      if (!s.ok()) return s;
      entry->compressed_size += deflated;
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
  uint8_t* spare = RecoveryInBuffer.data();  // idle in this direction: holds the chunk read ahead
  uint8_t* out = DeflateOutBuffer.data();
  uint8_t* verify = VerifyBuffer.data();
  if (!in || !spare || !out || !verify || !DiskHandle) {
    MarkFailed(BackupRemaining, Status::Error(in && spare && out && verify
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
    DiskChunks chunks(*DiskHandle, drive, gap, tail, in, spare);
    OutputBlocks blocks(*image, out, verify, VerifyEnabled.load() != 0);
    blocks.LeadWithHeader(entry);
    s = DeflateDisk(chunks, blocks, &entry);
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
