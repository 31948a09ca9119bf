// The compressed backup: the disk read exactly as the raw backup reads it (first part in
// chunks of at most 16 MiB, the gap skipped once, the tail), deflated into a ZIP archive
// with one entry. The archive is completed on every path, also after a failure or cancel.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// Writes output blocks on a thread of its own, so that writing (and verifying) block k
// overlaps compressing block k+1. One block is in flight at a time; only this thread
// touches the image file until Finish() returns.
class BlockWriter {
 public:
  BlockWriter(DeviceHandle& image, uint8_t* verify_buffer, bool verify)
      : image_(image), verify_buffer_(verify_buffer), verify_(verify) {}
  ~BlockWriter() { Finish(); }

  Status Start() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      return Status::FromOsError("start the writing thread", e.code().value());
    }
    return Status::Ok();
  }

  // Waits until the block before has been written, then hands this one over: its buffer
  // must stay untouched until the next Submit or Finish returns. Returns the failure of an
  // earlier block, if any. `seek_to` >= 0 moves the image there before the write.
  Status Submit(const uint8_t* data, uint32_t len, int64_t seek_to) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (!failure_.ok()) return failure_;
    job_ = Job{data, len, seek_to};
    busy_ = true;
    changed_.notify_all();
    return Status::Ok();
  }

  // Waits for the block in flight and ends the thread; returns the first failure.
  Status Finish() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !busy_; });
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  struct Job {
    const uint8_t* data;
    uint32_t len;
    int64_t seek_to;
  };

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || busy_; });
        if (!busy_) return;
        job = job_;
      }
      Status s;
      if (job.seek_to >= 0) s = image_.Seek(job.seek_to, SeekFrom::Begin);
      if (s.ok()) s = WriteFully(image_, job.data, job.len, "write the image file");
      if (s.ok() && verify_) {
        s = ReadBackAndCompare(image_, job.data, job.len, verify_buffer_, "verify the image file");
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.ok()) failure_ = s;
        busy_ = false;
      }
      changed_.notify_all();
    }
  }

  DeviceHandle& image_;
  uint8_t* verify_buffer_;
  bool verify_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_{};
  bool busy_ = false;
  bool stopping_ = false;
  Status failure_;
  std::thread thread_;
};

// The image side: deflate output gathered in 16 MiB blocks, two buffers taking turns so the
// codec fills one while the other is written. The first block carries the local header in
// front of the deflate data, so every full block starts on an aligned file offset and can
// bypass the system's cache.
class OutputBlocks {
 public:
  OutputBlocks(BlockWriter& writer, uint8_t* first, uint8_t* second)
      : writer_(writer), buffers_{first, second} {}

  // Places the local header's bytes at the front of the first block, when the header starts
  // at an aligned offset (it starts at 0 in a new file).
  void LeadWithHeader(const ZipEntry& entry) {
    if (entry.local_header_offset % kDirectAlignment != 0) return;
    lead_ = EncodeLocalHeader(entry, buffers_[current_]);
    lead_offset_ = static_cast<int64_t>(entry.local_header_offset);
  }

  void Reset(CodecBuffers& io) const {
    io.next_out = buffers_[current_] + lead_;
    io.avail_out = TransferChunkSize - lead_;
  }

  // Hands the block the codec filled to the writer and gives the codec the other buffer;
  // returns the deflate bytes the block held in *deflated.
  Status Write(CodecBuffers& io, uint64_t* deflated) {
    const uint32_t len = TransferChunkSize - io.avail_out;
    *deflated = len - lead_;
    Status s = writer_.Submit(buffers_[current_], len, lead_ != 0 ? lead_offset_ : -1);
    lead_ = 0;
    current_ ^= 1;
    Reset(io);
    return s;
  }

 private:
  BlockWriter& writer_;
  uint8_t* buffers_[2];
  int current_ = 0;
  uint32_t lead_ = 0;  // header bytes in front of the first block's deflate data
  int64_t lead_offset_ = -1;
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
  uint8_t* out_spare = InflateOutBuffer.data();  // idle in this direction: the block being written
  uint8_t* verify = VerifyBuffer.data();
  if (!in || !spare || !out || !out_spare || !verify || !DiskHandle) {
    MarkFailed(BackupRemaining, Status::Error(in && spare && out && out_spare && verify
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
    BlockWriter writer(*image, verify, VerifyEnabled.load() != 0);
    s = writer.Start();
    if (s.ok()) {
      OutputBlocks blocks(writer, out, out_spare);
      blocks.LeadWithHeader(entry);
      s = DeflateDisk(chunks, blocks, &entry);
    }
    // Every block handed over is in the file (or has failed) before the trailer follows.
    Status written = writer.Finish();
    if (s.ok()) s = written;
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
