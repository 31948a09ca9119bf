/*
 * Runs a routine on its own thread and signals its return through a flag and a condition variable,
 * for waits with a time limit.
 */
#include "engine/worker_thread.h"

#include <system_error>

namespace orvane {

Status WorkerThread::Start(std::function<void()> routine) {
  // A thread stays joinable after its routine returns, so Wait() must come before the next
  // Start().
  if (thread_.joinable()) return Status::Error("a worker of this kind is already running");
  returned_.store(false);
  try {
    thread_ = std::thread([this, routine = std::move(routine)] {
      routine();
      {
        const std::lock_guard<std::mutex> lock(end_mutex_);
        returned_.store(true);
      }
      ended_.notify_all();
    });
  } catch (const std::system_error& e) {
    return Status::FromOsError("start the worker thread", e.code().value());
  }
  return Status::Ok();
}

bool WorkerThread::WaitFor(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(end_mutex_);
  return ended_.wait_for(lock, limit, [this] { return Ended(); });
}

}  // namespace orvane
