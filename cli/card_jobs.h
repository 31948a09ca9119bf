// The child processes of a command that names several cards, one per card, and what they
// write, taken line by line in the order it comes by the one thread that follows them.
// Each child's two streams are read on threads of their own, so that no child waits on a
// full pipe while the follower looks at another; the second of them to see its stream end
// waits for the child and reports its exit code.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/child_process.h"
#include "stream/status.h"

namespace orvane::cli {

struct JobEvent {
  enum class Kind { OutputLine, ErrorLine, Ended };
  size_t job = 0;
  Kind kind = Kind::OutputLine;
  std::string text;   // a line without its end
  int exit_code = 0;  // Ended: the child's, 128 + signal for a child a signal ended
};

class CardJobs {
 public:
  CardJobs() = default;
  // Waits for every child to end.
  ~CardJobs();
  CardJobs(const CardJobs&) = delete;
  CardJobs& operator=(const CardJobs&) = delete;

  // Starts `program` with `args` as job number size() - 1 after the call; a child that
  // cannot be started gives the reason, and its job is counted as ended.
  Status Start(const std::string& program, const std::vector<std::string>& args);
  size_t size() const { return jobs_.size(); }
  // Jobs whose end has not been taken by Next yet.
  size_t Running() const { return running_; }

  // The next event of any job, waiting up to `timeout` for one; false when none came.
  bool Next(std::chrono::milliseconds timeout, JobEvent* event);

  // Passes the user's interrupt on to every job still running (see ChildProcess::Interrupt).
  void InterruptAll();

 private:
  struct Job {
    std::unique_ptr<ChildProcess> process;
    std::atomic<int> open_streams{2};
    std::thread output_reader;
    std::thread error_reader;
    std::atomic<bool> ended{false};
  };
  void ReadStream(Job* job, size_t number, ChildStream stream);
  void Post(JobEvent event);

  std::vector<std::unique_ptr<Job>> jobs_;
  size_t running_ = 0;
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<JobEvent> events_;
};

}  // namespace orvane::cli
