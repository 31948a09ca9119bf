// SHA-256 through Windows' own cryptography (CNG, BCrypt), which uses the CPU's SHA
// instructions where the system offers them.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <vector>

#include "stream/sha256.h"

namespace orvane {

namespace {

// Puts the failing call's name and its status, as eight hex digits, into one message; snprintf
// cuts a text that would not fit the buffer.
Status CngError(const char* what, NTSTATUS status) {
  char text[96];
  std::snprintf(text, sizeof text, "hash the image: %s failed (NTSTATUS 0x%08lX)", what,
                static_cast<unsigned long>(status));
  return Status::Error(text);
}

// NTSTATUS keeps its severity in the top bits: success and informational codes are zero or
// positive, warnings and errors negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

class CngSha256 : public Sha256 {
 public:
  CngSha256() = default;
  ~CngSha256() override {
    // The hash goes first, while its provider is still open; object_, which holds the hash's
    // state, is freed only after this body has run. Either handle may be null when Open stopped
    // early.
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }

  Status Open() {
    NTSTATUS s = BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!Succeeded(s)) {
      algorithm_ = nullptr;
      return CngError("BCryptOpenAlgorithmProvider", s);
    }
    DWORD object_size = 0, got = 0;
    s = BCryptGetProperty(algorithm_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                          sizeof object_size, &got, 0);
    if (!Succeeded(s)) return CngError("BCryptGetProperty", s);
    // CNG works inside this buffer, so it must not be resized while hash_ exists.
    object_.resize(object_size);
    s = BCryptCreateHash(algorithm_, &hash_, object_.data(), object_size, nullptr, 0, 0);
    if (!Succeeded(s)) {
      hash_ = nullptr;
      return CngError("BCryptCreateHash", s);
    }
    return Status::Ok();
  }

  Status Update(const void* data, size_t len) override {
    if (done_) return Status::Error("hash the image: the hash is already complete");
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (len != 0) {  // BCryptHashData takes a 32-bit length
      // Parts of at most 1 GiB: an input of 2.5 GiB goes in as 1, 1 and 0.5 GiB. A zero length
      // makes no call and succeeds.
      const ULONG part = len > 0x40000000u ? 0x40000000u : static_cast<ULONG>(len);
      const NTSTATUS s = BCryptHashData(hash_, bytes, part, 0);
      if (!Succeeded(s)) {
        // Earlier parts may already be in the hash, so a failure ends it: later calls are refused.
        done_ = true;
        return CngError("BCryptHashData", s);
      }
      bytes += part;
      len -= part;
    }
    return Status::Ok();
  }

  Status Final(Sha256Digest* digest) override {
    if (done_) return Status::Error("hash the image: the hash is already complete");
    // Set before the call, so a failed finish cannot be tried again either.
    done_ = true;
    const NTSTATUS s = BCryptFinishHash(hash_, digest->data(), static_cast<ULONG>(digest->size()), 0);
    if (!Succeeded(s)) return CngError("BCryptFinishHash", s);
    return Status::Ok();
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  std::vector<UCHAR> object_;
  bool done_ = false;
};

}  // namespace

Status NewSha256(std::unique_ptr<Sha256>* hash) {
  auto cng = std::make_unique<CngSha256>();
  Status s = cng->Open();
  // On failure *hash keeps its old value, and cng's destructor releases whatever Open had
  // acquired.
  if (s.ok()) *hash = std::move(cng);
  return s;
}

}  // namespace orvane
