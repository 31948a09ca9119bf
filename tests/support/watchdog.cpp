/*
 * Puts a deadline on its own lifetime: construction starts a second thread that waits, and
 * destruction wakes and joins it, unless the limit passes first and the process aborts.
 */
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace orvane::testing {

Watchdog::Watchdog(std::chrono::seconds limit, std::string what) {
  thread_ = std::thread([this, limit, what = std::move(what)] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches a done_ set before the wait began, when the notification found
    // nobody waiting.
    if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "DEADLOCK: %s did not end within %lld s\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  thread_.join();
}

}  // namespace orvane::testing
