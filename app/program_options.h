// The program's own options, taken off the command line before the start-up argument is
// looked for: "--simulate FOLDER" (or "--simulate=FOLDER") runs on the simulated cards
// described in FOLDER, "--demo" on a per-user folder of demo cards.
#pragma once

#include <string>
#include <vector>

namespace orvane {

struct ProgramOptions {
  std::string simulate_folder;
  bool demo = false;
  // Everything else, in order: the start-up argument is chosen from these.
  std::vector<std::string> arguments;
  // Not empty when the options cannot be used (says why).
  std::string error;
};

ProgramOptions SplitProgramOptions(const std::vector<std::string>& args);

}  // namespace orvane
