// A file read through this stream is hashed in file order as a side effect of reading it,
// so that its SHA-256 comes without a second pass. Readers do not read a file strictly in
// order: a ZIP's header is read, its end records, then its data, and a few bytes (an extra
// field) may be skipped. So the stream hashes what is read where the hash stands; a read a
// little ahead of that point first reads the bytes in between itself; a read far ahead (the
// end records) or behind it is passed through and not hashed. Finish reads what was never
// hashed, up to the end of the file, and gives the digest of the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/byte_stream.h"
#include "stream/sha256.h"

namespace orvane {

class HashingReader : public ByteStream {
 public:
  // Reads `file`, which stands at its start. The stream is read only.
  HashingReader(ByteStream& file, std::unique_ptr<Sha256> hash);

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position = nullptr) override;
  Status Flush() override;
  Status Close() override;

  // Hashes the rest of the file from where the hash stands to the file's end and gives the
  // digest of all of it. The file's position afterwards is its end. Once only.
  Status Finish(Sha256Digest* digest);

  // File bytes hashed so far (for tests: a file read in order is hashed as it is read).
  uint64_t hashed() const { return hashed_; }

 private:
  // Reads and hashes the file from hashed_ up to `offset` or its end, whichever comes
  // first; the position is then where the hash stands.
  Status HashUpTo(uint64_t offset);

  ByteStream& file_;
  std::unique_ptr<Sha256> hash_;
  std::vector<uint8_t> scratch_;  // the bytes the stream reads itself
  uint64_t position_ = 0;
  uint64_t hashed_ = 0;  // the file's first hashed_ bytes are in the hash
  Status failure_;       // a failed hash: every later call fails
};

}  // namespace orvane
