// A manual-reset event: signalled at most once per operation by the window, polled by the
// worker before each chunk. A platform may mirror it into a system event that other
// programs can wait on; the worker never needs more than the flag.
#pragma once

#include <atomic>

namespace orvane {

class ManualResetEvent {
 public:
  // Told of every Set and Reset, on the thread that makes them; installed at start, before
  // any worker exists.
  using Mirror = void (*)(bool signalled);

  void Set() {
    signalled_.store(true);
    if (Mirror m = mirror_.load()) m(true);
  }
  void Reset() {
    signalled_.store(false);
    if (Mirror m = mirror_.load()) m(false);
  }
  bool IsSet() const { return signalled_.load(); }
  void SetMirror(Mirror mirror) { mirror_.store(mirror); }

 private:
  std::atomic<bool> signalled_{false};
  std::atomic<Mirror> mirror_{nullptr};
};

}  // namespace orvane
