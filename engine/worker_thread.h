// The thread of one worker. Start() reports a thread that cannot be created instead of
// ignoring it; Wait() blocks until the worker has ended (no time-out); a handle that holds
// no thread returns at once, as a NULL handle does. Ended() looks without blocking, so a
// window thread can poll for the end instead of waiting on a worker that may be waiting
// for it. All calls come from one thread (the window's).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "stream/status.h"

namespace orvane {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Wait(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // True while a started thread has not been waited for.
  bool Active() const { return thread_.joinable(); }
  // True when no worker of this kind is left running: none was started, it was waited for,
  // or its routine has returned (Wait() then returns at once).
  bool Ended() const { return !thread_.joinable() || returned_.load(); }
  Status Start(std::function<void()> routine);
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> returned_{false};
};

}  // namespace orvane
