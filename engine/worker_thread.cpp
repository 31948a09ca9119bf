#include "engine/worker_thread.h"

#include <system_error>

namespace orvane {

Status WorkerThread::Start(std::function<void()> routine) {
  if (thread_.joinable()) return Status::Error("a worker of this kind is already running");
  returned_.store(false);
  try {
    thread_ = std::thread([this, routine = std::move(routine)] {
      routine();
      returned_.store(true);
    });
  } catch (const std::system_error& e) {
    return Status::FromOsError("start the worker thread", e.code().value());
  }
  return Status::Ok();
}

}  // namespace orvane
