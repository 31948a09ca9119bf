#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>

#include "cli/system_services.h"

namespace orvane::cli {

namespace {
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free state");

extern "C" void OnInterrupt(int) { g_interrupts.fetch_add(1); }
}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool TerminalTakesCursorMoves() {
  const char* term = std::getenv("TERM");
  return StandardErrorIsTerminal() && term && *term && std::string(term) != "dumb";
}

int TerminalColumns() {
  struct winsize size = {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void InstallInterruptHandler() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once
  // A closed terminal or a dropped SSH session (SIGHUP) ends a run as Ctrl-C does, so that
  // its partial image is deleted and the card let go of.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
  // A reader that went away (a pipe closed with the session) makes a write fail with EPIPE
  // instead of ending the process before it has cleaned up.
  ::signal(SIGPIPE, SIG_IGN);
}

void InterruptWhenInputEnds() {
  std::thread([] {
    char buffer[256];
    // Anything read is thrown away; a signal (the command's own SIGINT) is no end.
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      break;
    }
    int none = 0;
    g_interrupts.compare_exchange_strong(none, 1);
  }).detach();  // blocked in its read until the input ends; the process may end first
}

bool InterruptRequested() { return g_interrupts.load() != 0; }
int InterruptCount() { return g_interrupts.load(); }

bool ReadAnswerLine(std::string* line) {
  line->clear();
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && !InterruptRequested()) continue;
    if (n <= 0) return !line->empty() && !InterruptRequested();
    if (c == '\n') return true;
    line->push_back(c);
  }
}

}  // namespace orvane::cli
