// A manual-reset event: signalled at most once per operation by the window, polled by the
// worker before each chunk.
#pragma once

#include <atomic>

namespace orvane {

class ManualResetEvent {
 public:
  void Set() { signalled_.store(true); }
  void Reset() { signalled_.store(false); }
  bool IsSet() const { return signalled_.load(); }

 private:
  std::atomic<bool> signalled_{false};
};

}  // namespace orvane
