// The command line that starts this program again as root through pkexec (polkit). The
// program is named by its own absolute path right after "pkexec", never through a helper
// such as env or a shell: polkit's dialog then names Orvane, and the installed polkit
// action (resources/linux) matches that path. pkexec gives the program a minimal
// environment, so what it needs of this session travels as its own checked options
// (ElevatedProgramArguments).
#pragma once

#include <string>
#include <vector>

#include "app/program_options.h"

namespace orvane {

std::vector<std::string> PkexecCommand(const std::string& executable, const ProgramOptions& options,
                                       const EnvironmentLookup& environment);

// The pkexec a start with rights runs: the first executable file named "pkexec" in the
// absolute folders of PATH ("/usr/bin:/bin" when PATH is not set); empty when there is none,
// as on a system without polkit's helper.
std::string FindPkexec(const EnvironmentLookup& environment);

}  // namespace orvane
