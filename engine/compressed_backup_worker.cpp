// The compressed backup: the disk read exactly as the raw backup reads it (first part in
// chunks of at most 16 MiB, the gap skipped once, the tail), deflated on two threads into a
// ZIP archive with one entry. The archive is completed on every path, also after a failure
// or cancel.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/image_digest.h"
#include "engine/parallel_deflate.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "engine/workers.h"
#include "imageformat/codec.h"
#include "imageformat/zip_archive.h"

namespace orvane {

namespace {

// Each compressing thread's output before it is gathered into blocks in stream order; like
// the other transfer buffers allocated once and kept.
TransferBuffer StagingBuffers[2];

// Writes output blocks on a thread of its own, so that writing (and verifying) block k
// overlaps compressing block k+1. One block is in flight at a time; only this thread
// touches the image file until Finish() returns.
class BlockWriter {
 public:
  BlockWriter(ByteStream& image, uint8_t* verify_buffer, bool verify)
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

  ByteStream& image_;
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

// Gathers the deflate pieces into the output blocks, in stream order.
class BlockSink : public DeflateSink {
 public:
  BlockSink(OutputBlocks& blocks, ZipEntry* entry) : blocks_(blocks), entry_(entry) {
    blocks_.Reset(io_);
  }

  Status Append(const uint8_t* data, uint32_t len) override {
    while (len != 0) {
      const uint32_t part = std::min(len, io_.avail_out);
      std::memcpy(io_.next_out, data, part);
      io_.next_out += part;
      io_.avail_out -= part;
      data += part;
      len -= part;
      if (io_.avail_out == 0) {
        Status s = WriteBlock();
        if (!s.ok()) return s;
      }
    }
    return Status::Ok();
  }

  // Writes the block begun last, once the stream is complete.
  Status Finish() { return io_.avail_out == TransferChunkSize ? Status::Ok() : WriteBlock(); }

 private:
  Status WriteBlock() {
    uint64_t deflated = 0;
    Status s = blocks_.Write(io_, &deflated);
    if (s.ok()) entry_->compressed_size += deflated;
    return s;
  }

  OutputBlocks& blocks_;
  ZipEntry* entry_;
  CodecBuffers io_;
};

}  // namespace

void CompressedBackupWorker() {
  const uint64_t drive = DriveSize.load(), gap = GapSize.load(), tail = TailSize.load();
  BackupRemaining.store(drive);
  ParallelDeflateJob job;
  job.input[0] = BackupInBuffer.data();
  job.input[1] = RecoveryInBuffer.data();  // idle in this direction: the second thread's chunk
  job.staging[0] = StagingBuffers[0].data();
  job.staging[1] = StagingBuffers[1].data();
  uint8_t* out = DeflateOutBuffer.data();
  uint8_t* out_spare = InflateOutBuffer.data();  // idle in this direction: the block being written
  // Without read-back the verification buffer is never touched, so it takes no memory.
  const bool verify_on = VerifyEnabled.load() != 0;
  uint8_t* verify = verify_on ? VerifyBuffer.data() : nullptr;
  if (!WorkerCanStart(BackupRemaining, {job.input[0], job.input[1], job.staging[0],
                                        job.staging[1], out, out_spare}) ||
      (verify_on && !WorkerCanStart(BackupRemaining, {verify}))) {
    return;
  }
  BackupInBuffer.Clear();
  DeflateOutBuffer.Clear();
  if (verify_on) VerifyBuffer.Clear();

  const std::unique_ptr<ByteStream> image = HandedOverBackupImage();
  if (!image) return;

  ZipEntry entry;
  entry.name = EntryName(ImagePath);
  entry.modified = CurrentDosTimestamp();
  const Status geometry = TransferLayout::ForDisk(drive, gap, tail, &job.layout);
  entry.uncompressed_size = job.layout.image_size();  // 0 when the geometry is refused
  entry.zip64 = EntryNeedsZip64(drive, entry.uncompressed_size);

  Status s = WriteLocalHeader(*image, &entry);
  if (s.ok()) s = geometry;
  if (s.ok()) {
    BlockWriter writer(*image, verify, verify_on);
    s = writer.Start();
    if (s.ok()) {
      OutputBlocks blocks(writer, out, out_spare);
      blocks.LeadWithHeader(entry);
      BlockSink sink(blocks, &entry);
      job.disk = DiskHandle.get();
      job.sink = &sink;
      job.counter = &BackupRemaining;
      s = ParallelDeflate(job, &entry.crc32);
      if (s.ok()) s = sink.Finish();
    }
    // Every block handed over is in the file (or has failed) before the trailer follows.
    Status written = writer.Finish();
    if (s.ok()) s = written;
  }
  if (!s.ok()) MarkFailed(BackupRemaining, s);

  // Trailer and patches describe whatever was written, so even a failed archive is a
  // closed one; the end deletes it.
  Status done = CompleteArchive(*image, entry);
  // The image counts as written only once it is on stable storage. The end names it (or
  // deletes a failed one) and closes it.
  if (done.ok()) done = image->Flush();
  if (!done.ok() && TransferFailed.load() == 0) MarkFailed(BackupRemaining, done);
  if (TransferFailed.load() != 0) return;

  // The archive's hash is taken from the finished file, read once more from its start: the
  // local header in front of everything is patched (CRC-32, sizes) only now, and SHA-256
  // takes the bytes strictly in order, so no hash could be carried along while the data
  // was written. The read is of the compressed size, not the card's, and the two output
  // buffers, idle now, let each block be read while the one before is hashed.
  const uint64_t data_end = entry.local_header_offset + LocalHeaderSize(entry) + entry.compressed_size;
  Sha256Digest digest{};
  Status hashed = HashWholeFile(*image, data_end, out, out_spare, TransferChunkSize, &digest);
  if (hashed.ok()) {
    ImageDigest = DigestHex(digest);
  } else {
    MarkFailed(BackupRemaining, hashed);
  }
}

}  // namespace orvane
