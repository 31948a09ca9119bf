#include "stream/hashing_reader.h"

#include <algorithm>

#include "stream/exact_io.h"

namespace orvane {

namespace {
// The largest stretch a read may run ahead of the hash and still have the stream read the
// bytes in between itself. A ZIP's extra field is far smaller; its end records lie a whole
// archive further on, and reading up to them early would read the archive twice.
constexpr uint64_t kFillLimit = 1024 * 1024;
constexpr uint32_t kScratchSize = 1024 * 1024;
}  // namespace

HashingReader::HashingReader(ByteStream& file, std::unique_ptr<Sha256> hash)
    : file_(file), hash_(std::move(hash)) {}

Status HashingReader::HashUpTo(uint64_t offset) {
  if (scratch_.empty()) scratch_.resize(kScratchSize);
  Status s = file_.Seek(static_cast<int64_t>(hashed_), SeekFrom::Begin);
  while (s.ok() && hashed_ < offset) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(offset - hashed_, kScratchSize));
    uint32_t got = 0;
    s = ReadUpTo(file_, scratch_.data(), want, &got);
    if (s.ok() && got == 0) break;  // the end of the file: nothing more to hash
    if (s.ok()) s = hash_->Update(scratch_.data(), got);
    if (s.ok()) hashed_ += got;
  }
  if (!s.ok()) return failure_ = s;
  position_ = hashed_;
  return s;
}

Status HashingReader::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  if (!failure_.ok()) return failure_;
  if (position_ > hashed_ && position_ - hashed_ <= kFillLimit) {
    const uint64_t wanted = position_;
    Status s = HashUpTo(wanted);
    if (s.ok()) s = Seek(static_cast<int64_t>(wanted), SeekFrom::Begin);
    if (!s.ok()) return s;
  }
  Status s = file_.Read(buffer, len, got);
  if (!s.ok()) return s;
  const uint64_t end = position_ + *got;
  if (position_ <= hashed_ && end > hashed_) {
    const uint64_t skip = hashed_ - position_;  // already in the hash
    s = hash_->Update(static_cast<const uint8_t*>(buffer) + skip, end - hashed_);
    if (!s.ok()) return failure_ = s;
    hashed_ = end;
  }
  position_ = end;
  return Status::Ok();
}

Status HashingReader::Write(const void*, uint32_t, uint32_t* written) {
  *written = 0;
  return Status::Error("write the image file: it is open for reading only");
}

Status HashingReader::Seek(int64_t distance, SeekFrom from, uint64_t* new_position) {
  if (!failure_.ok()) return failure_;
  uint64_t now = 0;
  Status s = file_.Seek(distance, from, &now);
  if (!s.ok()) return s;
  position_ = now;
  if (new_position) *new_position = now;
  return Status::Ok();
}

Status HashingReader::Flush() { return file_.Flush(); }

Status HashingReader::Close() { return file_.Close(); }

Status HashingReader::Finish(Sha256Digest* digest) {
  if (!failure_.ok()) return failure_;
  Status s = HashUpTo(UINT64_MAX);
  if (s.ok()) s = hash_->Final(digest);
  if (!s.ok()) failure_ = s;
  return s;
}

}  // namespace orvane
