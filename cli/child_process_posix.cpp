// A child orvane-cli on Linux: posix_spawn into a process group of its own, standard input
// a pipe this process holds the writing end of (see child_process.h), standard output and
// error through pipes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "cli/child_process.h"

extern char** environ;

namespace orvane::cli {

struct ChildProcess::Handles {
  pid_t pid = -1;
  int output = -1;
  int error = -1;
  int input = -1;        // the writing end of the child's standard input: never written, kept
  std::mutex wait_lock;  // one waitpid; Interrupt and Kill only signal a pid not yet reaped
  bool reaped = false;
  int exit_code = -1;
};

namespace {

Status Failure(const char* what, int error) { return Status::FromOsError(what, error); }

// A pipe whose both ends close on exec: the child gets its own copies through dup2.
bool MakePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

Status ThisProgram(std::string* path) {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0) return Failure("/proc/self/exe", errno);
  if (static_cast<size_t>(n) == sizeof buffer) return Failure("/proc/self/exe", ENAMETOOLONG);
  path->assign(buffer, static_cast<size_t>(n));
  return Status::Ok();
}

Status ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                           std::unique_ptr<ChildProcess>* child) {
  int input[2], output[2], error[2];
  if (!MakePipe(input)) return Failure("pipe", errno);
  if (!MakePipe(output)) {
    const int e = errno;
    CloseAll({input[0], input[1]});
    return Failure("pipe", e);
  }
  if (!MakePipe(error)) {
    const int e = errno;
    CloseAll({input[0], input[1], output[0], output[1]});
    return Failure("pipe", e);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The writing end stays here alone (close-on-exec keeps it from every other child): the
  // child reads the end of its input when this process ends, however it ends.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
  // A group of its own: the terminal's Ctrl-C reaches the parent alone, which passes it on
  // once. The child starts with the default handling of every signal and none blocked,
  // whatever the parent inherited (a shell's background job ignores SIGINT).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                    environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseAll({input[0], output[1], error[1]});
  if (spawned != 0) {
    CloseAll({input[1], output[0], error[0]});
    return Failure(program.c_str(), spawned);
  }
  auto handles = std::make_unique<Handles>();
  handles->pid = pid;
  handles->input = input[1];
  handles->output = output[0];
  handles->error = error[0];
  child->reset(new ChildProcess(std::move(handles)));
  return Status::Ok();
}

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

ChildProcess::~ChildProcess() {
  Wait();
  CloseAll({handles_->input, handles_->output, handles_->error});
}

long ChildProcess::Read(ChildStream stream, char* buffer, size_t size) {
  const int fd = stream == ChildStream::Output ? handles_->output : handles_->error;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void ChildProcess::Interrupt() {
  std::lock_guard<std::mutex> lock(handles_->wait_lock);
  // A reaped child's pid may belong to another process by now.
  if (!handles_->reaped) ::kill(handles_->pid, SIGINT);
}

void ChildProcess::Kill() {
  std::lock_guard<std::mutex> lock(handles_->wait_lock);
  if (!handles_->reaped) ::kill(handles_->pid, SIGKILL);
}

int ChildProcess::Wait() {
  {
    std::lock_guard<std::mutex> lock(handles_->wait_lock);
    if (handles_->reaped) return handles_->exit_code;
  }
  // Waits for the end without reaping, so that Interrupt and Kill may still run meanwhile;
  // the reaping itself is under the lock, so they never signal a pid that was let go of.
  siginfo_t info = {};
  while (::waitid(P_PID, static_cast<id_t>(handles_->pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(handles_->wait_lock);
  if (handles_->reaped) return handles_->exit_code;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(handles_->pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  handles_->reaped = true;
  if (got < 0) {
    handles_->exit_code = 1;
  } else if (WIFEXITED(status)) {
    handles_->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    handles_->exit_code = 128 + WTERMSIG(status);
  } else {
    handles_->exit_code = 1;
  }
  return handles_->exit_code;
}

}  // namespace orvane::cli
