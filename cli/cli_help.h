// What orvane-cli tells a person who asks: the overview, each command's help, its version,
// and the line that points from a usage error to the help.
#pragma once

#include <string>

namespace orvane::cli {

// The overview (empty topic) or one command's help, in the current language: usage, what
// it does, its operands, every option with its default, and the exit codes.
std::string HelpText(const std::string& topic);

// "orvane-cli 1.0.3.0": the name and the project's version; scripts read it, so it is never
// translated.
std::string VersionLine();

// "Try 'orvane-cli backup --help'." (or 'orvane-cli --help' without a topic).
std::string TryHelpLine(const std::string& topic);

}  // namespace orvane::cli
