// Risk: a front end that waits for a worker's end is not woken when the worker returns (it
// sleeps out its whole limit, or for good), or is told the worker ended while it still runs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "engine/worker_thread.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;

TEST(WorkerThreadWait, WaitIsWokenByTheEndAndNotBefore) {
  WorkerThread worker;
  EXPECT_TRUE(worker.WaitFor(milliseconds(0))) << "no thread: nothing to wait for";

  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  ASSERT_TRUE(worker.Start([released] { released.wait(); }).ok());
  EXPECT_FALSE(worker.WaitFor(milliseconds(1))) << "the routine still runs";
  EXPECT_FALSE(worker.Ended());

  go.set_value();
  // Woken by the end: a wait that only its limit ends would take ten minutes here.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(worker.WaitFor(std::chrono::minutes(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5))
      << "the end did not wake the wait";
  EXPECT_TRUE(worker.Ended());
  worker.Wait();
  EXPECT_TRUE(worker.WaitFor(milliseconds(0)));
}

}  // namespace
}  // namespace orvane
