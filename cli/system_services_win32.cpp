// The command line's system services on Windows: the wide command line, the console and
// Ctrl-C.
#include "cli/system_services.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "storage/win32/win32_text.h"
#include "storage/win32/windows_api.h"
#include <shellapi.h>

namespace orvane::cli {

namespace {

std::atomic<int> g_interrupts{0};

// Runs on a thread of the system's: it counts the interrupt the main thread polls.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupts.fetch_add(1);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_interrupts.fetch_add(1);
      // The system ends the process as soon as this returns (and in any case after a few
      // seconds): wait here while the main thread cancels the operation and deletes the
      // partial image; the process ends when the main thread returns.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

// Split as the system splits a command line (blanks separate, double quotes group). Only
// when the system cannot split it are the ANSI arguments taken.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool TerminalTakesCursorMoves() {
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
bool InterruptRequested() { return g_interrupts.load() != 0; }
int InterruptCount() { return g_interrupts.load(); }

void InterruptWhenInputEnds() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::thread([input] {
    char buffer[256];
    DWORD got = 0;
    // Anything read is thrown away; the pipe's end (ERROR_BROKEN_PIPE) or any failure ends it.
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    int none = 0;
    g_interrupts.compare_exchange_strong(none, 1);
  }).detach();  // blocked in its read until the input ends; the process may end first
}

bool ReadAnswerLine(std::string* line) {
  line->clear();
  for (;;) {
    const int c = std::getchar();
    if (c == EOF || InterruptRequested()) return !line->empty() && !InterruptRequested();
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace orvane::cli
