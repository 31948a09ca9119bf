// The commands of orvane-cli and their options, in one table that both the parser and the
// help read: CLI11 is given every option from here, and the help walks what CLI11 holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace CLI {
class App;
}

namespace orvane::cli {

struct OptionSpec {
  const char* names;       // as CLI11 takes them: "-s,--size"
  const char* value_name;  // "SIZE" for an option with a value, nullptr for a flag
  int text_id;             // what it does and its default, in the string table
};

struct CommandSpec {
  const char* name;
  Subcommand subcommand;
  const char* synopsis;  // "orvane-cli info DISK|IMAGE [--json]"
  size_t operands;        // how many it takes, or the fewest where `several_cards` may add more
  bool several_cards;     // more operands name more cards, each with a job of its own
  int text_id;  // first line: what it does, for the command list; then the rest of its help
  std::vector<OptionSpec> options;
};

// list, info, backup, restore, verify; `help` is handled apart.
const std::vector<CommandSpec>& Commands();
const CommandSpec* FindCommand(const std::string& name);
// The options that may stand anywhere on the line.
const std::vector<OptionSpec>& GlobalOptions();
extern const char* const kGlobalSynopsis;

// CLI11's application with a subcommand per command (and `help`), the option texts loaded
// in the current language. Extras are allowed, so that an unknown word reaches the parser's
// own message rather than CLI11's.
std::unique_ptr<CLI::App> BuildCommandLine();

// The option names a command accepts, long names first, then the global ones.
std::vector<std::string> OptionNamesOf(const CommandSpec* command);

// The option of that name (any of its names, without "=value") in any command or among the
// global ones; nullptr for a name no command knows.
const OptionSpec* FindOption(const std::string& name);

}  // namespace orvane::cli
