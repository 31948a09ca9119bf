// Another orvane-cli running one card's job: a program (this same one, as ThisProgram finds
// it) started with its own arguments, standard output and standard error read through pipes.
// It runs in a process group of its own, so that the terminal's Ctrl-C reaches only the
// program that started it, which passes the interrupt on to every job exactly once.
// Its standard input is a pipe whose writing end this process alone holds, never writes
// and closes only once the child has ended: the child reads the end of its input when this
// process ends however it ends (killed, the OOM killer), which a job takes as the interrupt
// (InterruptWhenInputEnds), so that no job writes on with nobody to report its result.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "stream/status.h"

namespace orvane::cli {

// The full path of the running program's own file (/proc/self/exe, GetModuleFileNameW).
Status ThisProgram(std::string* path);

enum class ChildStream { Output, Error };

class ChildProcess {
 public:
  // Starts the program file `program` (a full path: nothing is looked up on PATH) with
  // `args` after its name.
  static Status Start(const std::string& program, const std::vector<std::string>& args,
                      std::unique_ptr<ChildProcess>* child);

  // Waits for the process to end if it has not been waited for (killing nothing).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads what the child wrote to `stream`, blocking until some is there: the count of
  // bytes, 0 once the child has closed it (ended), -1 on an error. Each stream may be read
  // by a thread of its own.
  long Read(ChildStream stream, char* buffer, size_t size);

  // Asks the child to stop as the user's interrupt would (SIGINT; on Windows Ctrl-Break in
  // its process group). The second time, the child quits without waiting for its card.
  void Interrupt();
  // Ends the child at once (SIGKILL, TerminateProcess): only for a child that ignores two
  // interrupts.
  void Kill();

  // Waits for the child to end and returns its exit code; a child ended by a signal gives
  // 128 + the signal's number, as a shell shows it.
  int Wait();

  struct Handles;  // the platform's

 private:
  explicit ChildProcess(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace orvane::cli
