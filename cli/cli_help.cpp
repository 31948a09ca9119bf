/*
 * Builds the help texts from the same CLI11 definitions that parse the command line, so a listed
 * option is one the parser has. HelpText sets up a fresh parser, which it only reads, and picks
 * the general text or one command's. Both take their option lists from OptionList, which lays out
 * each entry through OptionLines and OptionNames. The prose comes from the string table.
 */
#include "cli/cli_help.h"

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

// Descriptions start in this column; the texts break their own lines to fit 80 columns.
constexpr size_t kDescriptionColumn = 24;

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += "-" + s + ", ";
  for (const std::string& l : option.get_lnames()) names += "--" + l + ", ";
  // Drops the last ", ". The option needs at least one short or long name: with none, the size
  // would wrap below zero.
  names.resize(names.size() - 2);
  const std::string value = option.get_type_name();
  // A flag expects no items, so its type name is left out.
  if (!value.empty() && option.get_items_expected_max() > 0) names += " " + value;
  return names;
}

// "  -s, --size SIZE       Copy ..." with each further line of the description indented.
std::string OptionLines(const CLI::Option& option) {
  std::string text = "  " + OptionNames(option);
  // "  -s, --size SIZE" is 17 long and gets 7 spaces; names that reach column 24 put the
  // description on a line of its own.
  text += text.size() < kDescriptionColumn ? std::string(kDescriptionColumn - text.size(), ' ')
                                           : "\n" + std::string(kDescriptionColumn, ' ');
  for (const char c : option.get_description()) {
    text += c;
    if (c == '\n') text += std::string(kDescriptionColumn, ' ');
  }
  return text + "\n";
}

std::string OptionList(CLI::App& app, bool skip_help) {
  std::string text;
  for (const CLI::Option* option : app.get_options()) {
    // Operands have no long name; the usage line shows them instead.
    if (option->get_positional() && option->get_lnames().empty()) continue;
    if (skip_help && option->check_lname("help")) continue;
    text += OptionLines(*option);
  }
  return text;
}

std::string Usage(const char* synopsis) {
  return FormatText(LoadText(IDS_CLI_USAGE).c_str(), synopsis) + "\n";
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string Overview(CLI::App& app) {
  std::string text = Usage(kGlobalSynopsis) + "\n" + LoadText(IDS_CLI_HELP_INTRO) + "\n";
  for (const CommandSpec& command : Commands()) {
    std::string name = std::string("  ") + command.name;
    // Pads to column 11, but would also cut: a name over 8 letters loses its gap, one over 9 its
    // end.
    name.resize(11, ' ');
    text += name + FirstLine(LoadText(command.text_id)) + "\n";
  }
  text += "\n" + LoadText(IDS_CLI_OPTIONS_HEADING) + "\n" + OptionList(app, false);
  text += "\n" + LoadText(IDS_CLI_HELP_FOOT) + "\n\n" + LoadText(IDS_CLI_EXIT_CODES) + "\n";
  return text;
}

std::string CommandHelp(CLI::App& app, const CommandSpec& command) {
  // CLI11 throws if BuildCommandLine registered no such name.
  CLI::App* sub = app.get_subcommand(command.name);
  std::string text = Usage(command.synopsis) + "\n" + LoadText(command.text_id) + "\n";
  // The commands that copy from or onto a card say which names they take unattended.
  if (command.subcommand == Subcommand::Backup || command.subcommand == Subcommand::Restore) {
    text += "\n" + LoadText(IDS_CLI_HELP_DISK_NAMES) + "\n";
  }
  // The command's options come first, then the global ones without --help, which would otherwise
  // appear twice.
  text += "\n" + LoadText(IDS_CLI_OPTIONS_HEADING) + "\n" + OptionList(*sub, false) +
          OptionList(app, true);
  text += "\n" + LoadText(IDS_CLI_EXIT_CODES) + "\n";
  return text;
}

}  // namespace

std::string HelpText(const std::string& topic) {
  const std::unique_ptr<CLI::App> app = BuildCommandLine();
  const CommandSpec* command = FindCommand(topic);
  // A topic that names no command gets the general text, not an error.
  return command ? CommandHelp(*app, *command) : Overview(*app);
}

std::string VersionLine() { return std::string("orvane-cli ") + ORVANE_VERSION + "\n"; }

std::string TryHelpLine(const std::string& topic) {
  const std::string command =
      topic.empty() ? "orvane-cli --help" : "orvane-cli " + topic + " --help";
  return FormatText(LoadText(IDS_CLI_TRY_HELP).c_str(), command.c_str()) + "\n";
}

}  // namespace orvane::cli
