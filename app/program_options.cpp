#include "app/program_options.h"

namespace orvane {

ProgramOptions SplitProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  const std::string kSimulate = "--simulate";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == kSimulate) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        options.error = "--simulate needs the folder of the simulated cards.";
        return options;
      }
      options.simulate_folder = args[++i];
    } else if (arg.rfind(kSimulate + "=", 0) == 0) {
      options.simulate_folder = arg.substr(kSimulate.size() + 1);
      if (options.simulate_folder.empty()) {
        options.error = "--simulate needs the folder of the simulated cards.";
        return options;
      }
    } else {
      options.arguments.push_back(arg);
    }
  }
  if (options.demo && !options.simulate_folder.empty()) {
    options.error = "--demo and --simulate cannot be used together.";
  }
  return options;
}

}  // namespace orvane
