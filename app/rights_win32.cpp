// Rights on Windows: an elevated token opens disks. The manifest asks for administrator
// rights at every start, so a copy without them was started in a way that skipped the
// manifest; the re-launch asks again through the "runas" verb (the elevation prompt).
#include "app/rights.h"

#include "app/own_executable_win32.h"
#include "storage/win32/win32_error.h"
#include "storage/win32/win32_text.h"
#include "storage/win32/windows_api.h"
#include <shellapi.h>

namespace orvane {
namespace {

// One argument quoted as the C runtime splits them: backslashes before a quote doubled.
std::string QuotedArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

}  // namespace

// The elevation prompt is part of every Windows desktop.
bool CanRelaunchWithDiskRights() { return true; }

Status RelaunchWithDiskRights(const ProgramOptions& options) {
  // The elevated copy keeps this session's environment: only the arguments go on.
  const std::vector<std::string>& args = options.arguments;
  const std::wstring exe = OwnExecutable();
  if (exe.empty()) return Win32Error("finding the program's own file", GetLastError());
  std::string parameters;
  for (const std::string& arg : args) {
    if (!parameters.empty()) parameters.push_back(' ');
    parameters += QuotedArgument(arg);
  }
  // The arguments are UTF-8 (a path among them may be Japanese): they go on in UTF-16.
  const std::wstring wide_parameters = Wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = exe.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANCELLED) return Status::Error("Administrator rights were not granted.");
    return Win32Error("starting the program with administrator rights", error);
  }
  return Status::Ok();
}

}  // namespace orvane
