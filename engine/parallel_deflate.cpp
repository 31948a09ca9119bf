#include "engine/parallel_deflate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "imageformat/codec.h"

namespace orvane {

namespace {

constexpr uint32_t kWindow = 32 * 1024;  // the deflate window: the dictionary's length

// The backup's chunk sequence. An empty disk still gives a stream: one empty piece that
// ends it.
std::vector<TransferChunk> PlanChunks(const TransferLayout& layout) {
  std::vector<TransferChunk> chunks = layout.Chunks();
  if (chunks.empty()) chunks.push_back(TransferChunk{});
  return chunks;
}

// A piece of work taken from the disk: the chunk's index, bytes and dictionary.
struct Piece {
  size_t index = 0;
  const uint8_t* data = nullptr;
  uint32_t len = 0;
  uint8_t dictionary[kWindow];
  uint32_t dictionary_len = 0;
};

class Pipeline {
 public:
  Pipeline(const ParallelDeflateJob& job)
      : job_(job), chunks_(PlanChunks(job.layout)),
        codec_(ActiveCodec()) {}

  Status Run(uint32_t* crc) {
    std::unique_ptr<DeflateStream> streams[2];
    std::unique_ptr<Piece> pieces[2];
    for (int slot = 0; slot < 2; ++slot) {
      Status s = codec_.NewDeflateStream(&streams[slot]);
      if (!s.ok()) return s;
      pieces[slot].reset(new (std::nothrow) Piece);
      if (!pieces[slot]) return Status::Error("prepare the compressor: out of memory");
    }
    std::thread helper;
    try {
      helper = std::thread([&] { Work(1, *streams[1], *pieces[1]); });
    } catch (const std::system_error& e) {
      return Status::FromOsError("start the compressing thread", e.code().value());
    }
    Work(0, *streams[0], *pieces[0]);
    helper.join();
    *crc = crc_;
    return failure_;
  }

 private:
  // One compressing thread: takes the next chunk, deflates it into its staging buffer, and
  // hands the output on when its turn has come, until the disk is done or the run stops.
  void Work(int slot, DeflateStream& stream, Piece& piece) {
    while (Take(slot, &piece)) {
      if (!Compress(slot, stream, piece)) return;
    }
  }

  // The check point, then the chunk read under the disk lock (the reads, the CRC-32 and the
  // dictionary follow disk order). False when the run is over for this thread. Once every
  // chunk has been taken the check point is not polled again: what is left only finishes
  // the stream, and a pause must not hold a worker whose counter is already zero.
  bool Take(int slot, Piece* piece) {
    for (;;) {
      if (stopped() || next_.load() == chunks_.size()) return false;
      const Gate gate = PollGate();
      if (gate == Gate::Cancelled) return Stop(Status::Error("cancelled by the user"));
      if (gate == Gate::Go) break;
      SleepOneMillisecond();
    }
    std::lock_guard<std::mutex> lock(disk_mutex_);
    if (stopped() || next_ == chunks_.size()) return false;
    const TransferChunk& chunk = chunks_[next_];
    uint8_t* buffer = job_.input[slot];
    Status s;
    if (chunk.skip != 0) s = job_.disk->Seek(static_cast<int64_t>(chunk.skip), SeekFrom::Current);
    if (s.ok() && chunk.len != 0) s = ReadFully(*job_.disk, buffer, chunk.len, "read");
    if (!s.ok()) return Stop(s);
    // The disk bytes not yet read; the last chunk read leaves none (the gap, when it comes
    // last, is passed with it).
    job_.counter->store(next_ + 1 == chunks_.size()
                            ? 0
                            : job_.layout.disk_size() - (chunk.disk_offset + chunk.len));
    crc_ = codec_.Crc32(crc_, buffer, chunk.len);

    piece->index = next_++;
    piece->data = buffer;
    piece->len = chunk.len;
    piece->dictionary_len = window_len_;
    std::memcpy(piece->dictionary, window_, window_len_);
    // The window after this chunk: its last 32 KiB, with older bytes in front if it is shorter.
    const uint32_t fresh = std::min(chunk.len, kWindow);
    const uint32_t kept = std::min(window_len_, kWindow - fresh);
    std::memmove(window_, window_ + window_len_ - kept, kept);
    std::memcpy(window_ + kept, buffer + chunk.len - fresh, fresh);
    window_len_ = kept + fresh;
    return true;
  }

  bool Compress(int slot, DeflateStream& stream, const Piece& piece) {
    Status s = stream.Restart(piece.dictionary, piece.dictionary_len);
    if (!s.ok()) return Stop(s);
    const bool last = piece.index + 1 == chunks_.size();
    uint8_t* staging = job_.staging[slot];
    CodecBuffers io;
    io.next_in = piece.data;
    io.avail_in = piece.len;
    io.next_out = staging;
    io.avail_out = TransferChunkSize;
    for (;;) {
      const uint32_t in_before = io.avail_in, out_before = io.avail_out;
      const CodecResult result = stream.DeflatePiece(io, last);
      if (result == CodecResult::Error) return Stop(Status::Error("the compressor failed"));
      const bool done = result == CodecResult::StreamEnd;
      if (done || io.avail_out == 0) {
        // The staging buffer is full or the piece complete: pass it on in stream order.
        if (!AwaitTurn(piece.index)) return false;
        s = job_.sink->Append(staging, TransferChunkSize - io.avail_out);
        if (!s.ok()) return Stop(s);
        io.next_out = staging;
        io.avail_out = TransferChunkSize;
        if (done) {
          PassTurn();
          return true;
        }
      } else if (io.avail_in == in_before && io.avail_out == out_before) {
        // A call with input or room that moves nothing would repeat forever.
        return Stop(Status::Error("the compressor stopped making progress"));
      }
    }
  }

  bool AwaitTurn(size_t index) {
    std::unique_lock<std::mutex> lock(turn_mutex_);
    turn_changed_.wait(lock, [&] { return turn_ == index || stopped_; });
    return !stopped_;
  }

  void PassTurn() {
    {
      std::lock_guard<std::mutex> lock(turn_mutex_);
      ++turn_;
    }
    turn_changed_.notify_all();
  }

  // Ends the run for both threads with `why` (the first failure wins); returns false.
  bool Stop(const Status& why) {
    {
      std::lock_guard<std::mutex> lock(turn_mutex_);
      if (!stopped_) failure_ = why;
      stopped_ = true;
    }
    turn_changed_.notify_all();
    return false;
  }

  bool stopped() {
    std::lock_guard<std::mutex> lock(turn_mutex_);
    return stopped_;
  }

  const ParallelDeflateJob& job_;
  const std::vector<TransferChunk> chunks_;
  const Codec& codec_;

  std::mutex disk_mutex_;          // guards the disk handle and the fields below
  std::atomic<size_t> next_{0};    // the next chunk to read; also read unlocked, to stop
  uint32_t crc_ = 0;
  uint8_t window_[kWindow];  // the last bytes read, for the next chunk's dictionary
  uint32_t window_len_ = 0;

  std::mutex turn_mutex_;  // guards the fields below
  std::condition_variable turn_changed_;
  size_t turn_ = 0;  // the chunk whose output goes to the sink next
  bool stopped_ = false;
  Status failure_;
};

}  // namespace

Status ParallelDeflate(const ParallelDeflateJob& job, uint32_t* crc) {
  auto pipeline = std::unique_ptr<Pipeline>(new (std::nothrow) Pipeline(job));
  if (!pipeline) return Status::Error("prepare the compressor: out of memory");
  return pipeline->Run(crc);
}

}  // namespace orvane
