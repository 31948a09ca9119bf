// The SHA-256 of a backup's image as it is written. A raw image is hashed chunk by chunk on
// a thread of its own while the worker writes the same chunk (ChunkHasher), so the hash
// costs no pass of its own and does not lengthen the copy. A compressed image is hashed
// once it is complete (HashWholeFile): its local header at the file's start is patched
// with the CRC-32 and sizes only at the end, and SHA-256 takes bytes strictly in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "stream/byte_stream.h"
#include "stream/sha256.h"

namespace orvane {

class ChunkHasher {
 public:
  ChunkHasher() = default;
  ~ChunkHasher();
  ChunkHasher(const ChunkHasher&) = delete;
  ChunkHasher& operator=(const ChunkHasher&) = delete;

  // Makes the hash and starts its thread.
  Status Start();
  // Hands over the image's next `len` bytes: hashed on the hasher's thread while the caller
  // goes on. The bytes must stay as they are until Wait() returns.
  void Add(const uint8_t* data, uint32_t len);
  // Waits until the bytes handed over last are hashed; returns the hash's first failure.
  Status Wait();
  // Waits, ends the thread and gives the digest of everything handed over. Once only.
  Status Finish(Sha256Digest* digest);

 private:
  void Run();
  void Stop();

  std::unique_ptr<Sha256> hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* data_ = nullptr;
  uint32_t len_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  Status failure_;
  std::thread thread_;
};

// Reads `file` from its start to its end in blocks of `block_size` bytes and gives its
// digest. Its first `known` bytes, which the file must hold, are read a block ahead on a
// thread of their own (into `first` and `second` in turn) while the block before is hashed;
// the rest, read into `first`, may be of any length.
Status HashWholeFile(ByteStream& file, uint64_t known, uint8_t* first, uint8_t* second,
                     uint32_t block_size, Sha256Digest* digest);

}  // namespace orvane
