/*
 * Runs child processes side by side and merges their output into one queue: reader threads cut the
 * streams into lines and Post them, and Next hands them out one at a time. lock_ guards the queue
 * alone; running_ is changed by Start and Next without it, so both belong on the same thread. A
 * job's Ended event comes after all its lines.
 */
#include "cli/card_jobs.h"

namespace orvane::cli {

// Joins before the queue and its lock, which the readers use, are destroyed; a job that failed to
// start has no threads to join.
CardJobs::~CardJobs() {
  for (auto& job : jobs_) {
    if (job->output_reader.joinable()) job->output_reader.join();
    if (job->error_reader.joinable()) job->error_reader.join();
  }
}

Status CardJobs::Start(const std::string& program, const std::vector<std::string>& args) {
  auto job = std::make_unique<Job>();
  const Status started = ChildProcess::Start(program, args, &job->process);
  const size_t number = jobs_.size();
  // Kept even when the start failed, so that job numbers stay in step with the calls.
  jobs_.push_back(std::move(job));
  if (!started.ok()) {
    jobs_.back()->ended = true;
    return started;
  }
  ++running_;
  // The readers hold the job itself: the list may grow while they run.
  Job* j = jobs_.back().get();
  j->output_reader = std::thread(&CardJobs::ReadStream, this, j, number, ChildStream::Output);
  j->error_reader = std::thread(&CardJobs::ReadStream, this, j, number, ChildStream::Error);
  return Status::Ok();
}

void CardJobs::ReadStream(Job* j, size_t number, ChildStream stream) {
  Job& job = *j;
  const JobEvent::Kind kind =
      stream == ChildStream::Output ? JobEvent::Kind::OutputLine : JobEvent::Kind::ErrorLine;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const long n = job.process->Read(stream, buffer, sizeof buffer);
    if (n <= 0) break;  // the end, or a pipe that cannot be read: the child's end tells more
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = pending.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Post({number, kind, std::move(line), 0});
    }
    // Keeps the unfinished tail: "ab\ncd" posts "ab" and leaves "cd" for the next read to
    // complete.
    pending.erase(0, start);
  }
  if (!pending.empty()) Post({number, kind, pending, 0});
  // fetch_sub gives the count before it: the first reader to finish sees 2 and leaves, the second
  // sees 1 and waits for the child.
  if (job.open_streams.fetch_sub(1) != 1) return;
  // Both streams ended: the child has ended or is about to.
  const int exit_code = job.process->Wait();
  job.ended = true;
  Post({number, JobEvent::Kind::Ended, std::string(), exit_code});
}

void CardJobs::Post(JobEvent event) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(std::move(event));
  }
  posted_.notify_one();
}

bool CardJobs::Next(std::chrono::milliseconds timeout, JobEvent* event) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!posted_.wait_for(hold, timeout, [this] { return !events_.empty(); })) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  if (event->kind == JobEvent::Kind::Ended) --running_;
  return true;
}

void CardJobs::InterruptAll() {
  for (auto& job : jobs_) {
    if (!job->ended && job->process) job->process->Interrupt();
  }
}

}  // namespace orvane::cli
