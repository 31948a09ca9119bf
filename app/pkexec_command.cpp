#include "app/pkexec_command.h"

namespace orvane {

std::vector<std::string> PkexecCommand(const std::string& executable, const ProgramOptions& options,
                                       const EnvironmentLookup& environment) {
  std::vector<std::string> argv = {"pkexec", executable};
  const std::vector<std::string> args = ElevatedProgramArguments(options, environment);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace orvane
