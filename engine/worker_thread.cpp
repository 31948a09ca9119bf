#include "engine/worker_thread.h"

#include <system_error>

namespace orvane {

Status WorkerThread::Start(std::function<void()> routine) {
  if (thread_.joinable()) return Status::Error("a worker of this kind is already running");
  try {
    thread_ = std::thread(std::move(routine));
  } catch (const std::system_error& e) {
    return Status::FromOsError("start the worker thread", e.code().value());
  }
  return Status::Ok();
}

}  // namespace orvane
