// Applies a fault plan to the transfers of one simulated medium.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/simulated/manifest.h"

namespace orvane {

// State that all handles of one medium share: bytes moved, whether it is gone, and its
// stall: the file shown while it holds, and whether it has fired (a stall fires once).
struct MediumState {
  std::atomic<uint64_t> bytes_moved{0};
  std::atomic<bool> vanished{false};
  std::string stall_marker;  // set before any handle exists
  std::atomic<bool> stall_fired{false};
};

class FaultInjector {
 public:
  FaultInjector(FaultPlan plan, std::shared_ptr<MediumState> medium)
      : plan_(plan), medium_(std::move(medium)) {}

  // Before a read of up to *len bytes at `offset`: takes the medium's read delay, then
  // fails, or lowers *len (short reads, the early end of the medium).
  Status BeforeRead(uint64_t offset, uint32_t* len) const;
  Status BeforeWrite(uint64_t offset, uint32_t len) const;
  // The bytes that reach the medium: `data` itself, or a copy in `scratch` with the flip
  // applied when the write covers the flip offset.
  const uint8_t* Corrupt(uint64_t offset, const uint8_t* data, uint32_t len,
                         std::vector<uint8_t>* scratch) const;
  void Moved(uint64_t bytes);
  bool Vanished() const { return medium_->vanished.load(); }

 private:
  // Blocks the transfer of `len` bytes at `offset` when it is the first to cover `at`.
  void StallIfDue(uint64_t offset, uint32_t len, const std::optional<uint64_t>& at) const;

  FaultPlan plan_;
  std::shared_ptr<MediumState> medium_;
};

}  // namespace orvane
