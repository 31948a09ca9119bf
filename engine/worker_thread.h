// The thread of one worker. Start() reports a thread that cannot be created instead of
// ignoring it; Wait() blocks until the worker has ended (no time-out); a handle that holds
// no thread returns at once, as a NULL handle does.
#pragma once

#include <functional>
#include <thread>

#include "storage/status.h"

namespace orvane {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Wait(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // True while a started thread has not been waited for.
  bool Active() const { return thread_.joinable(); }
  Status Start(std::function<void()> routine);
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace orvane
