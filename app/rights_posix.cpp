// Rights on Linux: root opens disks. The re-launch goes through pkexec (polkit), which asks
// for an administrator's password in the user's session; no shell is involved. pkexec runs
// the program itself (app/pkexec_command.h), so that its dialog names Orvane.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/pkexec_command.h"
#include "app/rights.h"
#include "resources/strings/string_table.h"

extern char** environ;

namespace orvane {
namespace {

std::string OwnExecutable() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return std::string(path, static_cast<size_t>(n));
}

const char* Environment(const char* name) { return std::getenv(name); }

}  // namespace

bool CanRelaunchWithDiskRights() { return !FindPkexec(Environment).empty(); }

Status RelaunchWithDiskRights(const ProgramOptions& options) {
  const std::string exe = OwnExecutable();
  if (exe.empty()) return Status::FromOsError("finding the program's own file", errno);
  const std::string pkexec = FindPkexec(Environment);
  if (pkexec.empty()) return Status::Error(LoadText(IDS_RIGHTS_HOW_TO_GET));

  std::vector<std::string> argv = PkexecCommand(exe, options, Environment);

  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, pkexec.c_str(), nullptr, nullptr, raw.data(), environ);
  if (rc != 0) return Status::FromOsError("starting " + pkexec, rc);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Status::FromOsError("waiting for pkexec", errno);
  }
  // pkexec answers 126 when the request was refused or dismissed, 127 when it could not
  // authenticate at all.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
    return Status::Error("Administrator rights were not granted.");
  }
  return Status::Ok();
}

}  // namespace orvane
