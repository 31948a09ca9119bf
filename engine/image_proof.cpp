/*
 * Holds an image to its recorded SHA-256 twice: in a separate full pass before the transfer, and
 * again over the bytes that pass through source(). Open must come first: it sets the file source()
 * falls back on, and creates hashing_ only when a digest is recorded. Both checks pass without
 * reading when hashing_ is null.
 */
#include "engine/image_proof.h"

#include <memory>

#include "engine/image_checksum.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "stream/exact_io.h"

namespace orvane {

Status ImageProof::Open(const std::string& image_path, ByteStream& file) {
  file_ = &file;
  RecordedDigest recorded;
  Status s = ReadRecordedDigest(image_path, &recorded);
  // An absent record returns ok here, with hashing_ still null.
  if (!s.ok() || !recorded.present) return s;
  std::unique_ptr<Sha256> hash;
  s = NewSha256(&hash);
  if (!s.ok()) return s;
  expected_ = recorded.hex;
  hashing_ = std::make_unique<HashingReader>(file, std::move(hash));
  return Status::Ok();
}

namespace {

Status Mismatch(const std::string& found, const std::string& expected) {
  return Status::Error("the image file's SHA-256 is " + found + " where its SHA-256 file records " +
                       expected + ": the image is not the one that was backed up");
}

// Hashes `file` from its start to its end, counting ImageCheckRemaining down.
Status HashWholeFile(ByteStream& file, uint8_t* buffer, std::string* hex) {
  std::unique_ptr<Sha256> hash;
  Status s = NewSha256(&hash);
  while (s.ok()) {
    s = PassGate();
    if (!s.ok()) break;
    uint32_t got = 0;
    s = ReadUpTo(file, buffer, TransferChunkSize, &got);
    // Zero bytes with an ok status is the end of the file, so the digest is then completed; a
    // failed read skips it.
    if (!s.ok() || got == 0) break;
    s = hash->Update(buffer, got);
    const uint64_t left = ImageCheckRemaining.load();
    // With 10 bytes left and 10 read this stores 1, not 0; CheckBeforeUse stores the 0 after
    // closing the file.
    ImageCheckRemaining.store(left > got ? left - got : 1);  // 0 only once the check is over
  }
  if (!s.ok()) return s;
  Sha256Digest digest{};
  s = hash->Final(&digest);
  if (s.ok()) *hex = DigestHex(digest);
  return s;
}

}  // namespace

Status ImageProof::CheckBeforeUse(const std::string& image_path, uint8_t* buffer) {
  if (!hashing_) {
    ImageCheckRemaining.store(0);
    return Status::Ok();
  }
  // A second handle leaves the read position of file_ alone for the pass through source().
  std::unique_ptr<ByteStream> file;
  Status s = Storage().OpenImageFile(image_path, FileMode::OpenExistingRead, &file);
  std::string found;
  if (s.ok()) s = HashWholeFile(*file, buffer, &found);
  if (file) file->Close();
  // Reached after a failed open or read too, so the count never stays up.
  ImageCheckRemaining.store(0);
  if (!s.ok()) return s;
  if (found == expected_) return Status::Ok();
  ImageProofRefused.store(true);
  return Mismatch(found, expected_);
}

ByteStream& ImageProof::source() { return hashing_ ? *hashing_ : *file_; }

Status ImageProof::Check() {
  if (!hashing_) return Status::Ok();
  Sha256Digest digest{};
  Status s = hashing_->Finish(&digest);
  if (!s.ok()) return s;
  const std::string found = DigestHex(digest);
  if (found != expected_) return Mismatch(found, expected_);
  ImageDigest = found;  // the end says which proof the image met
  return Status::Ok();
}

}  // namespace orvane
