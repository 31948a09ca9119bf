/*
 * Computes SHA-256 digests while other work goes on. ChunkHasher hashes a caller's blocks on its
 * own thread, handed over one at a time through data_, len_ and busy_ under mutex_: Start, then
 * Add and Wait in turn, then Finish. HashWholeFile instead hashes on the calling thread while
 * ReadAhead reads the next block.
 */
#include "engine/image_digest.h"

#include <algorithm>
#include <system_error>

#include "engine/read_ahead.h"
#include "stream/exact_io.h"

namespace orvane {

ChunkHasher::~ChunkHasher() { Stop(); }

Status ChunkHasher::Start() {
  Status s = NewSha256(&hash_);
  if (!s.ok()) return s;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    return Status::FromOsError("start the hashing thread", e.code().value());
  }
  return Status::Ok();
}

void ChunkHasher::Add(const uint8_t* data, uint32_t len) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is kept: the bytes must stay unchanged until Wait returns, and an Add
    // before that could replace a block not yet hashed.
    data_ = data;
    len_ = len;
    busy_ = true;
  }
  changed_.notify_all();
}

Status ChunkHasher::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return failure_;
}

Status ChunkHasher::Finish(Sha256Digest* digest) {
  Status s = Wait();
  // Once the thread is joined, nothing else touches hash_ when Final runs.
  Stop();
  if (s.ok()) s = hash_->Final(digest);
  return s;
}

void ChunkHasher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Not joinable when Start made no thread, or when the destructor follows Finish.
  if (thread_.joinable()) thread_.join();
}

void ChunkHasher::Run() {
  for (;;) {
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || busy_; });
      // Testing busy_ rather than stopping_ lets a block added before Stop still be hashed.
      if (!busy_) return;
      data = data_;
      len = len_;
    }
    // After a failure the hash takes nothing more; the failure stays to be reported.
    Status s = failure_.ok() ? hash_->Update(data, len) : Status::Ok();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure_.ok()) failure_ = s;
      busy_ = false;
    }
    changed_.notify_all();
  }
}

Status HashWholeFile(ByteStream& file, uint64_t known, uint8_t* first, uint8_t* second,
                     uint32_t block_size, Sha256Digest* digest) {
  std::unique_ptr<Sha256> hash;
  Status s = NewSha256(&hash);
  if (s.ok()) s = file.Seek(0, SeekFrom::Begin);
  if (!s.ok()) return s;
  {
    // The known part: each block read while the one before is hashed.
    ReadAhead ahead(file, first, second);
    s = ahead.Start();
    uint64_t queued = 0, hashed = 0;
    const auto queue_next = [&] {
      if (queued == known) return;
      const auto len = static_cast<uint32_t>(std::min<uint64_t>(known - queued, block_size));
      ahead.Queue(0, len);
      queued += len;
    };
    // With known 10 and block_size 4, this queues 4 bytes; the loop's passes queue 4, 2 and
    // nothing while hashing 4, 4 and 2.
    if (s.ok()) queue_next();
    while (s.ok() && hashed != known) {
      const auto len = static_cast<uint32_t>(std::min<uint64_t>(known - hashed, block_size));
      queue_next();  // into the buffer of the block hashed last
      const uint8_t* data = nullptr;
      s = ahead.Next(&data);
      if (s.ok()) s = hash->Update(data, len);
      hashed += len;
    }
  }
  // The rest, to the file's end.
  for (;;) {
    // Catches a failure of the known part as well as of the last Update.
    if (!s.ok()) return s;
    uint32_t got = 0;
    s = ReadUpTo(file, first, block_size, &got);
    if (!s.ok()) return s;
    if (got == 0) break;
    s = hash->Update(first, got);
  }
  return hash->Final(digest);
}

}  // namespace orvane
