#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>

#include "cli/command_line.h"
#include "cli/did_you_mean.h"
#include "cli/disk_inventory.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The option's name without an inline "=value".
std::string OptionName(const std::string& word) { return word.substr(0, word.find('=')); }

// The words before "--", where options stand.
std::vector<std::string> OptionWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsOptionWord(arg)) words.push_back(arg);
  }
  return words;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  const std::vector<std::string> words = OptionWords(args);
  return std::any_of(words.begin(), words.end(),
                     [](const std::string& w) { return w == "-h" || w == "--help"; });
}

// The first word that names a command: what a usage error's help pointer names.
const CommandSpec* CommandNamedIn(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (const CommandSpec* command = FindCommand(arg)) return command;
  }
  return nullptr;
}

std::string Text(int id) { return LoadText(id); }

std::string WithSuggestion(const std::string& message, const std::string& nearest) {
  if (nearest.empty()) return message;
  return FormatText(Text(IDS_CLI_DID_YOU_MEAN).c_str(), message.c_str(), nearest.c_str());
}

std::string UnknownCommand(const std::string& word) {
  std::vector<std::string> names = {"help"};
  for (const CommandSpec& command : Commands()) names.push_back(command.name);
  return WithSuggestion(FormatText(Text(IDS_CLI_UNKNOWN_COMMAND).c_str(), word.c_str()),
                        NearestWord(word, names));
}

bool IsFlag(const std::string& name) {
  const OptionSpec* spec = FindOption(name);
  return spec && !spec->value_name;
}

bool TakesValue(const std::string& name) {
  const OptionSpec* spec = FindOption(name);
  return spec && spec->value_name;
}

bool IsCommandWord(const std::string& word) { return word == "help" || FindCommand(word); }

// The line with its command word first, where only options (and their values) stand before
// it: CLI11 gives the words before a command to the program, not to the command, and a
// command's option should count wherever it stands, as the global ones do.
std::vector<std::string> CommandFirst(std::vector<std::string> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (IsCommandWord(words[i])) {
      std::rotate(words.begin(), words.begin() + i, words.begin() + i + 1);
      break;
    }
    if (!IsOptionWord(words[i])) break;
    const std::string name = OptionName(words[i]);
    if (name.size() == words[i].size() && TakesValue(name) && i + 1 < words.size() &&
        !IsOptionWord(words[i + 1])) {
      // A value option's value, unless it is spelt "--name" without one and the command
      // follows: "--card backup" is taken as "--card" lacking its value.
      if (!IsCommandWord(words[i + 1])) ++i;
    }
  }
  return words;
}

// An option the command does not have: one of another command's, a word that names what
// is on by default (the "--verify" of a command with --no-verify), or a typing slip.
std::string UnknownOption(const std::string& name, const CommandSpec* command) {
  const std::string owner = command ? command->name : "orvane-cli";
  if (command && FindOption(name)) {
    return FormatText(Text(IDS_CLI_NOT_FOR_COMMAND).c_str(), name.c_str(), owner.c_str());
  }
  const std::string message =
      FormatText(Text(IDS_CLI_UNKNOWN_OPTION).c_str(), name.c_str(), owner.c_str());
  // Never suggest an option that does the opposite of what was asked for.
  std::vector<std::string> negated, positive;
  for (const std::string& known : OptionNamesOf(command)) {
    if (known.rfind("--no-", 0) == 0) {
      negated.push_back(known);
      positive.push_back("--" + known.substr(5));
    }
  }
  const std::string on_by_default = NearestWord(name, positive);
  if (!on_by_default.empty()) {
    const size_t at = std::find(positive.begin(), positive.end(), on_by_default) - positive.begin();
    return FormatText(Text(IDS_CLI_ON_BY_DEFAULT).c_str(), message.c_str(), negated[at].c_str());
  }
  return WithSuggestion(message, IsOptionWord(name) && name[1] == '-'
                                     ? NearestWord(name, OptionNamesOf(command))
                                     : std::string());
}

// The value of an option given with one, empty when it was given without.
bool Given(CLI::App* app, const char* name, std::string* value) {
  CLI::Option* option = app->get_option_no_throw(name);
  if (!option || option->count() == 0) return false;
  const std::vector<std::string>& results = option->results();
  *value = results.empty() ? std::string() : results.back();
  return true;
}

bool Flag(CLI::App* app, const char* name) {
  CLI::Option* option = app->get_option_no_throw(name);
  return option && option->count() > 0;
}

// One of a few words ("sd|cfast"); false with the reason in *error.
bool Choose(CLI::App* app, const char* name, const char* choices, std::string* chosen,
            std::string* error) {
  if (!Given(app, name, chosen)) return true;
  if (chosen->empty()) {
    *error = FormatText(Text(IDS_CLI_NEEDS_VALUE).c_str(), name);
    return false;
  }
  const std::string words = std::string("|") + choices + "|";
  if (words.find("|" + *chosen + "|") != std::string::npos) return true;
  *error = FormatText(Text(IDS_CLI_BAD_VALUE).c_str(), name, choices, chosen->c_str());
  return false;
}

// The options of the command line into *options; false with the reason in *error.
bool TakeValues(CLI::App* app, CLI::App* sub, Options* options, std::string* error) {
  std::string value;
  if (Given(app, "--simulate", &value)) {
    if (value.empty()) {
      *error = FormatText(Text(IDS_CLI_NEEDS_VALUE).c_str(), "--simulate");
      return false;
    }
    options->simulate_dir = value;
  }
  options->include_loop = Flag(app, "--include-loop");
  options->json = Flag(sub, "--json");
  options->compress = Flag(sub, "--compress");
  options->verify = !Flag(sub, "--no-verify");
  options->yes = Flag(sub, "--yes");
  options->internal_ok = Flag(sub, "--internal-ok");
  options->default_range = Flag(sub, "--default-range");
  options->quiet = Flag(sub, "--quiet");
  options->dry_run = Flag(sub, "--dry-run");

  std::string card;
  if (!Choose(sub, "--card", "sd|cfast", &card, error)) return false;
  if (!card.empty()) options->card_kind = card == "cfast" ? CardKindCFast : CardKindSd;
  std::string progress;
  if (!Choose(sub, "--progress", "auto|json", &progress, error)) return false;
  if (progress == "json") options->progress = ProgressMode::Json;

  if (Flag(sub, "--all")) options->startup_mode = StartupModeAll;
  if (Given(sub, "--size", &value)) {
    if (value.empty()) {
      *error = FormatText(Text(IDS_CLI_NEEDS_VALUE).c_str(), "--size");
      return false;
    }
    if (!ParseByteCount(value, &options->startup_size)) {
      *error = FormatText(Text(IDS_CLI_BAD_VALUE).c_str(), "--size", "SIZE (4G, 4GB, 512K, 1048576)",
                          value.c_str());
      return false;
    }
    options->startup_mode = StartupModeSize;
  }
  // A transfer's --json is its JSON progress and result.
  if (options->json && options->subcommand != Subcommand::Info &&
      options->subcommand != Subcommand::List) {
    options->progress = ProgressMode::Json;
  }
  return true;
}

std::string NotTheUsage(const char* synopsis) {
  return FormatText(Text(IDS_CLI_NOT_THE_USAGE).c_str(), synopsis);
}

// A backup names its cards as DISK:IMAGE words, or one card as the two words DISK IMAGE.
// A first word "N:..." with a disk number says the first form; a device path may hold a
// colon of its own (/dev/disk/by-id/...-0:0), so two words starting with one are DISK IMAGE.
bool TakeBackupOperands(const std::vector<std::string>& operands, Options* options) {
  std::vector<CardTarget> cards(operands.size());
  bool every_word_a_card = true;
  for (size_t i = 0; i < operands.size(); ++i) {
    every_word_a_card = every_word_a_card && SplitCardOperand(operands[i], &cards[i]);
  }
  if (!every_word_a_card) {
    uint64_t number = 0;
    const bool numbered_card = SplitCardOperand(operands[0], &cards[0]) &&
                               ParseDiskNumber(cards[0].disk, &number);
    if (operands.size() != 2 || numbered_card) return false;
    options->disk = operands[0];
    options->image = operands[1];
    return true;
  }
  if (cards.size() == 1) {
    options->disk = cards[0].disk;
    options->image = cards[0].image;
  } else {
    options->cards = std::move(cards);
  }
  return true;
}

// False when the operands do not fit the command's usage.
bool TakeOperands(const std::vector<std::string>& operands, const CommandSpec& command,
                  Options* options) {
  const bool count_fits = command.several_cards ? operands.size() >= command.operands
                                                : operands.size() == command.operands;
  if (!count_fits) return false;
  switch (options->subcommand) {
    case Subcommand::Info:
      options->disk = operands[0];
      return true;
    case Subcommand::Backup:
      return TakeBackupOperands(operands, options);
    case Subcommand::Restore:
      options->image = operands[0];
      if (operands.size() == 2) {
        options->disk = operands[1];
        return true;
      }
      for (size_t i = 1; i < operands.size(); ++i) options->cards.push_back({operands[i], ""});
      return true;
    case Subcommand::Verify:
      options->image = operands[0];
      options->disk = operands[1];
      return true;
    default:
      return true;
  }
}

// `help [COMMAND]`.
bool TakeHelpTopic(const std::vector<std::string>& operands, Options* options,
                   std::string* error) {
  options->subcommand = Subcommand::Help;
  if (operands.size() > 1) {
    *error = NotTheUsage("orvane-cli help [COMMAND]");
    return false;
  }
  // `help help` is answered by the overview, which is where `help [COMMAND]` is explained.
  if (operands.empty() || operands[0] == "help") return true;
  if (!FindCommand(operands[0])) {
    *error = UnknownCommand(operands[0]);
    return false;
  }
  options->help_topic = operands[0];
  return true;
}

}  // namespace

bool SplitCardOperand(const std::string& word, CardTarget* target) {
  const size_t colon = word.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == word.size()) return false;
  const std::string disk = word.substr(0, colon);
  const bool number = disk.find_first_not_of("0123456789") == std::string::npos;
  const bool device_path = disk[0] == '/' || disk[0] == '\\';
  if (!number && !device_path) return false;
  *target = {disk, word.substr(colon + 1)};
  return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  const CommandSpec* named = CommandNamedIn(args);
  if (named) options->help_topic = named->name;
  const bool help = AsksForHelp(args);

  // CLI11 would take "--yes=no" as a way to turn a flag off; here a flag takes no value.
  for (const std::string& word : OptionWords(args)) {
    const std::string name = OptionName(word);
    if (!help && name.size() != word.size() && IsFlag(name)) {
      *error = FormatText(Text(IDS_CLI_TAKES_NO_VALUE).c_str(), name.c_str());
      return false;
    }
  }

  // The words after "--" are operands whatever they look like; CLI11 sees the rest.
  const auto options_end = std::find(args.begin(), args.end(), std::string("--"));
  const std::vector<std::string> after_end(
      options_end == args.end() ? args.end() : options_end + 1, args.end());
  std::unique_ptr<CLI::App> app = BuildCommandLine();
  const std::vector<std::string> words = CommandFirst({args.begin(), options_end});
  std::vector<std::string> reversed(words.rbegin(), words.rend());  // as CLI11 takes them
  try {
    app->parse(reversed);
  } catch (const CLI::ExcludesError&) {
    // --all and --size are the only options that exclude each other.
    if (!help) {
      *error = FormatText(Text(IDS_CLI_EXCLUSIVE).c_str(), "--all", "--size");
      return false;
    }
  } catch (const CLI::ParseError&) {
    if (!help) {
      *error = NotTheUsage(named ? named->synopsis : kGlobalSynopsis);
      return false;
    }
  }

  const std::vector<CLI::App*> parsed = app->get_subcommands();
  CLI::App* sub = parsed.empty() ? nullptr : parsed.front();
  const CommandSpec* command = sub ? FindCommand(sub->get_name()) : nullptr;
  options->help_topic = command ? command->name : "";
  if (help) {
    options->subcommand = Subcommand::Help;
    return true;
  }

  // The words that are neither an option the line may hold nor an operand the command
  // took. A word before the command that is no option stood where the command belongs.
  std::vector<std::string> operands;
  if (sub) operands = sub->get_option("operands")->results();
  for (const std::string& word : app->remaining()) {
    *error = IsOptionWord(word) ? UnknownOption(OptionName(word), command) : UnknownCommand(word);
    return false;
  }
  if (sub) {
    for (const std::string& word : sub->remaining()) {
      if (!IsOptionWord(word)) {
        operands.push_back(word);
        continue;
      }
      *error = UnknownOption(OptionName(word), command);
      return false;
    }
  }
  operands.insert(operands.end(), after_end.begin(), after_end.end());

  if (app->count("--version")) {
    options->subcommand = Subcommand::Version;
    return true;
  }
  if (sub && !command) return TakeHelpTopic(operands, options, error);
  if (!command) {
    *error = Text(IDS_CLI_NO_COMMAND);
    return false;
  }
  options->subcommand = command->subcommand;
  if (!TakeOperands(operands, *command, options)) {
    *error = NotTheUsage(command->synopsis);
    return false;
  }
  return TakeValues(app.get(), sub, options, error);
}

}  // namespace orvane::cli
