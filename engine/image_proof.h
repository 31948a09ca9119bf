// A recovery's or verification's check of the image file against the SHA-256 file beside
// it (engine/image_checksum.h), made while the image is read: the worker reads the image
// through source(), which hashes the file in file order (stream/hashing_reader.h), and asks
// Check() once its reader has found the image whole, before the card counts as good (for a
// recovery: before the card's start is written). Without a checksum file source() is the
// file itself and Check() passes, as before checksum files existed.
#pragma once

#include <memory>
#include <string>

#include "stream/hashing_reader.h"

namespace orvane {

class ImageProof {
 public:
  // Reads the checksum file beside `image_path`; `file` is the image, open at its start.
  // Fails when a checksum file is there but cannot be read or has no line for the image.
  Status Open(const std::string& image_path, ByteStream& file);
  // The whole image file hashed and compared with the recorded digest before the worker
  // touches the card, through a handle of its own, in blocks of TransferChunkSize read into
  // `buffer`, each behind the worker's check point (a pause holds it, a cancel ends it);
  // ImageCheckRemaining counts the bytes left and is 0 when this returns. A mismatch says
  // both digests and sets ImageProofRefused. Without a checksum file nothing is read. The check while the image is
  // read (source(), Check()) stays: an image that changes after this check still fails.
  Status CheckBeforeUse(const std::string& image_path, uint8_t* buffer);
  // What the image is read through.
  ByteStream& source();
  // Reads what the readers did not, hashes it, and compares the file's digest with the
  // recorded one. A mismatch says both digests; a match with a checksum file is kept in
  // ImageDigest for the end to report.
  Status Check();

 private:
  ByteStream* file_ = nullptr;
  std::string expected_;  // empty without a checksum file
  std::unique_ptr<HashingReader> hashing_;
};

}  // namespace orvane
