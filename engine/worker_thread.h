// The thread of one worker. Start() reports a thread that cannot be created instead of
// ignoring it; Wait() blocks until the worker has ended (no time-out); a handle that holds
// no thread returns at once, as a NULL handle does. Ended() looks without blocking, so a
// window thread can poll for the end instead of waiting on a worker that may be waiting
// for it; WaitFor() blocks for a bounded time and returns as soon as the routine does, so a
// front end that polls is woken by the end rather than by its next tick. All calls come
// from one thread (the window's).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
  // Waits until Ended() or until `limit` has passed, whichever comes first; returns Ended().
  bool WaitFor(std::chrono::milliseconds limit) const;

 private:
  std::thread thread_;
  std::atomic<bool> returned_{false};
  // Wakes WaitFor when the routine returns; returned_ is set under the lock, so the wake
  // cannot fall between a waiter's look and its sleep.
  mutable std::mutex end_mutex_;
  mutable std::condition_variable ended_;
};

}  // namespace orvane
