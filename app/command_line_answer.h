// What the window program answers on its command line alone, before any window opens or
// any right is asked for: "--help" (the usage and the options, exit 0), "--version" (exit 0)
// and an option it does not know (that option and the usage on the error stream, exit 2).
// One decision for every platform; each entry point only writes the text
// (WriteConsoleText) and ends with the code.
#pragma once

#include <string>
#include <vector>

namespace orvane {

inline constexpr int kExitUsage = 2;

struct CommandLineAnswer {
  bool answered = false;  // false: the window runs
  int exit_code = 0;
  bool to_error_stream = false;
  std::string text;  // ends with a line break
};

// `args`: the command line after the program name. An unknown option wins over --help and
// --version (the line is wrong whatever else it asks); --help wins over --version. Every
// other command line (MODE=ALL, SIZE=n, a path, the program's own options) runs the window.
CommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args);

// The line "--version" prints: the program's name and version.
std::string ProgramVersionLine();

}  // namespace orvane
