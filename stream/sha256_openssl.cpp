// SHA-256 through OpenSSL's EVP interface, which picks the CPU's SHA instructions (SHA-NI,
// ARMv8 SHA2) where they exist.
#include <openssl/evp.h>

#include "stream/sha256.h"

namespace orvane {

namespace {

class OpensslSha256 : public Sha256 {
 public:
  // Takes ownership of a context that must already be set up for SHA-256; the destructor frees it.
  explicit OpensslSha256(EVP_MD_CTX* context) : context_(context) {}
  ~OpensslSha256() override { EVP_MD_CTX_free(context_); }

  Status Update(const void* data, size_t len) override {
    if (done_) return Status::Error("hash the image: the hash is already complete");
    if (EVP_DigestUpdate(context_, data, len) != 1) {
      // After a refusal the hash state cannot be relied on, so later calls to Update and Final
      // fail as well.
      done_ = true;
      return Status::Error("hash the image: OpenSSL refused the data");
    }
    return Status::Ok();
  }

  Status Final(Sha256Digest* digest) override {
    if (done_) return Status::Error("hash the image: the hash is already complete");
    done_ = true;
    unsigned int len = 0;
    // OpenSSL reports how many bytes it wrote, 32 for SHA-256; a count other than the digest's
    // size is a failure too.
    if (EVP_DigestFinal_ex(context_, digest->data(), &len) != 1 || len != digest->size()) {
      return Status::Error("hash the image: OpenSSL could not complete the hash");
    }
    return Status::Ok();
  }

 private:
  EVP_MD_CTX* context_;
  bool done_ = false;
};

}  // namespace

Status NewSha256(std::unique_ptr<Sha256>* hash) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return Status::Error("hash the image: no memory for an OpenSSL hash");
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    // No OpensslSha256 owns the context yet, so this path has to free it itself.
    EVP_MD_CTX_free(context);
    return Status::Error("hash the image: OpenSSL offers no SHA-256");
  }
  *hash = std::make_unique<OpensslSha256>(context);
  return Status::Ok();
}

}  // namespace orvane
