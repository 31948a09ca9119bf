#include "cli/verify_image.h"

namespace orvane::cli {

// Builds without the image format never recognise a compressed image.
VerifyOutcome VerifyCompressedImage(StorageSystem&, const std::string&, DiskComparer&,
                                    std::atomic<uint64_t>&) {
  VerifyOutcome outcome;
  outcome.failure = Status::Error("compressed images are not available in this build");
  return outcome;
}

}  // namespace orvane::cli
