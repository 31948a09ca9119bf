// The command line's system services on Windows: the wide command line, the console,
// Ctrl-C, file identity and elevation.
#include "cli/system_services.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "storage/win32/win32_file.h"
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

std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Volume serial number and file index: the identity of an existing file or folder.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle;
  if (!OpenWin32Handle(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &handle)
           .ok()) {
    return false;
  }
  const bool ok = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return ok;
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

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
bool InterruptRequested() { return g_interrupts.load() != 0; }
int InterruptCount() { return g_interrupts.load(); }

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

// Device paths ("\\.\PhysicalDrive1", "\\.\E:") are compared by name; files by identity.
bool SameDevice(const std::string& a, const std::string& b) {
  const bool a_device = a.rfind("\\\\.\\", 0) == 0, b_device = b.rfind("\\\\.\\", 0) == 0;
  if (a_device || b_device) return a_device && b_device && Folded(a) == Folded(b);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!FileIdentity(a, &ia) || !FileIdentity(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// An elevated token: the rights the disks need.
bool HasAdministratorRights() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

}  // namespace orvane::cli
