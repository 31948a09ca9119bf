/*
 * Builds the argument list for a start through pkexec and finds the pkexec file to run. The list
 * begins with the bare name "pkexec" while FindPkexec returns the full path to start, so a
 * launcher needs both. Both functions read the environment only through the lookup they are given.
 */
#include "app/pkexec_command.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::vector<std::string> PkexecCommand(const std::string& executable, const ProgramOptions& options,
                                       const EnvironmentLookup& environment) {
  std::vector<std::string> argv = {"pkexec", executable};
  const std::vector<std::string> args = ElevatedProgramArguments(options, environment);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string FindPkexec(const EnvironmentLookup& environment) {
  const char* set = environment("PATH");
  const std::string path = set ? set : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    // For "/usr/bin:/bin", end is 8, so the first folder is "/usr/bin" and the next search starts
    // at 9.
    const std::string folder = path.substr(start, end == std::string::npos ? end : end - start);
    // A relative folder would depend on where the program was started: never searched.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/pkexec";
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

}  // namespace orvane
