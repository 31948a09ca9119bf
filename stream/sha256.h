// SHA-256 of a byte sequence fed in pieces: the proof that an image file holds exactly the
// bytes a backup wrote. One interface; the platform's own implementation behind it, chosen
// by the build (OpenSSL's EVP on Linux, which uses the CPU's SHA instructions where it has
// them; CNG's BCrypt on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "stream/status.h"

namespace orvane {

using Sha256Digest = std::array<uint8_t, 32>;

// Contract: Update any number of times, then Final once; after Final (or a failure) the
// object takes nothing more. One thread at a time uses an object.
class Sha256 {
 public:
  virtual ~Sha256() = default;
  virtual Status Update(const void* data, size_t len) = 0;
  virtual Status Final(Sha256Digest* digest) = 0;
};

// A new hash over nothing yet; fails when the platform's implementation cannot be had.
Status NewSha256(std::unique_ptr<Sha256>* hash);

// The 64 lower-case hexadecimal digits of `digest`, as sha256sum prints them.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace orvane
