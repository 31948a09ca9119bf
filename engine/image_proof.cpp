#include "engine/image_proof.h"

#include "engine/image_checksum.h"

namespace orvane {

Status ImageProof::Open(const std::string& image_path, ByteStream& file) {
  file_ = &file;
  RecordedDigest recorded;
  Status s = ReadRecordedDigest(image_path, &recorded);
  if (!s.ok() || !recorded.present) return s;
  std::unique_ptr<Sha256> hash;
  s = NewSha256(&hash);
  if (!s.ok()) return s;
  expected_ = recorded.hex;
  hashing_ = std::make_unique<HashingReader>(file, std::move(hash));
  return Status::Ok();
}

ByteStream& ImageProof::source() { return hashing_ ? *hashing_ : *file_; }

Status ImageProof::Check() {
  if (!hashing_) return Status::Ok();
  Sha256Digest digest{};
  Status s = hashing_->Finish(&digest);
  if (!s.ok()) return s;
  const std::string found = DigestHex(digest);
  if (found != expected_) {
    return Status::Error("the image file's SHA-256 is " + found + " where its SHA-256 file records " +
                         expected_ + ": the image is not the one that was backed up");
  }
  return Status::Ok();
}

}  // namespace orvane
