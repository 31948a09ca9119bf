/*
 * Describes the command line as data and builds the CLI11 application from it. The tables hold
 * string ids rather than texts, so BuildCommandLine loads the wording when it runs. FindCommand,
 * FindOption and OptionNamesOf search the same tables, so an option added to a table reaches the
 * parser and the lookups together. The tables are built on first use and live until the program
 * ends, which keeps the pointers returned by the lookups valid.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include "resources/strings/string_table.h"

namespace orvane::cli {

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be visible in this file alone.
const char* const kGlobalSynopsis = "orvane-cli [OPTIONS] COMMAND [OPERANDS] [OPTIONS]";

namespace {

const OptionSpec kHelp = {"-h,--help", nullptr, IDS_CLI_OPTION_HELP};
const OptionSpec kCard = {"--card", "sd|cfast", IDS_CLI_OPTION_CARD};
const OptionSpec kAll = {"-a,--all", nullptr, IDS_CLI_OPTION_ALL};
const OptionSpec kSize = {"-s,--size", "SIZE", IDS_CLI_OPTION_SIZE};
const OptionSpec kQuiet = {"-q,--quiet", nullptr, IDS_CLI_OPTION_QUIET};
const OptionSpec kYes = {"-y,--yes", nullptr, IDS_CLI_OPTION_YES};
const OptionSpec kNoVerify = {"--no-verify", nullptr, IDS_CLI_OPTION_NO_VERIFY};
const OptionSpec kDefaultRange = {"--default-range", nullptr, IDS_CLI_OPTION_DEFAULT_RANGE};
const OptionSpec kDryRun = {"-n,--dry-run", nullptr, IDS_CLI_OPTION_DRY_RUN};
const OptionSpec kProgress = {"--progress", "auto|json", IDS_CLI_OPTION_PROGRESS};
// Two specs share the name --json because its meaning depends on the command: progress for a
// transfer, the answer itself for list and info. A command may hold just one of them, as CLI11
// throws when a name is added twice.
const OptionSpec kJsonProgress = {"--json", nullptr, IDS_CLI_OPTION_JSON_PROGRESS};
const OptionSpec kJsonAnswer = {"--json", nullptr, IDS_CLI_OPTION_JSON_ANSWER};

std::string Description(const OptionSpec& spec) { return LoadText(spec.text_id); }

void AddOption(CLI::App* app, const OptionSpec& spec) {
  if (!spec.value_name) {
    app->add_flag(spec.names)->description(Description(spec));
    return;
  }
  // A missing value is counted and left empty rather than thrown, so that the parser can
  // say which option lacks it; given twice, the last one counts.
  app->add_option(spec.names)
      ->description(Description(spec))
      ->type_name(spec.value_name)
      ->expected(0, 1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The words that are not options, as many as stand on the line: the parser counts them.
void AddOperands(CLI::App* app) {
  // A name without dashes makes this a positional option. The upper limit is CLI11's own maximum,
  // so a surplus operand raises no error in CLI11.
  app->add_option("operands")
      ->allow_extra_args()
      ->type_size(1)
      ->expected(0, CLI::detail::expected_max_vector_size);
}

}  // namespace

const std::vector<CommandSpec>& Commands() {
  // The operand count is the fewest that can be complete: backup has 1 because "2:card.img" is a
  // whole job in one word, while restore needs an image and at least one disk.
  static const std::vector<CommandSpec> commands = {
      {"list", Subcommand::List, "orvane-cli list [--json]", 0, false, IDS_CLI_COMMAND_LIST,
       {kJsonAnswer, kHelp}},
      {"info", Subcommand::Info, "orvane-cli info DISK|IMAGE [--json]", 1, false,
       IDS_CLI_COMMAND_INFO,
       {kJsonAnswer, kHelp}},
      {"backup", Subcommand::Backup,
       "orvane-cli backup DISK IMAGE | DISK:IMAGE... [OPTIONS]", 1, true,
       IDS_CLI_COMMAND_BACKUP,
       {{"-c,--compress", nullptr, IDS_CLI_OPTION_COMPRESS}, kNoVerify, kCard, kAll, kSize,
        kDefaultRange, kYes,
        kQuiet, kDryRun, kProgress, kJsonProgress, kHelp}},
      {"restore", Subcommand::Restore, "orvane-cli restore IMAGE DISK [DISK...] [OPTIONS]", 2,
       true, IDS_CLI_COMMAND_RESTORE,
       {kNoVerify, kCard, kAll, kSize, kDefaultRange, kYes,
        {"--internal-ok", nullptr, IDS_CLI_OPTION_INTERNAL_OK},
        kQuiet, kDryRun, kProgress, kJsonProgress, kHelp}},
      {"verify", Subcommand::Verify, "orvane-cli verify IMAGE DISK [OPTIONS]", 2, false,
       IDS_CLI_COMMAND_VERIFY, {kCard, kAll, kSize, kQuiet, kProgress, kJsonProgress, kHelp}},
  };
  return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& command : Commands()) {
    if (name == command.name) return &command;
  }
  // "help" ends here too, since it has no entry in the table.
  return nullptr;
}

const std::vector<OptionSpec>& GlobalOptions() {
  static const std::vector<OptionSpec> options = {
      kHelp,
      {"-V,--version", nullptr, IDS_CLI_OPTION_VERSION},
      {"--simulate", "DIR", IDS_CLI_OPTION_SIMULATE},
      {"--include-loop", nullptr, IDS_CLI_OPTION_INCLUDE_LOOP},
  };
  return options;
}

std::unique_ptr<CLI::App> BuildCommandLine() {
  auto app = std::make_unique<CLI::App>("", "orvane-cli");
  // Has to precede the loop below: CLI11 creates its own -h,--help, and adding kHelp beside it
  // would throw.
  app->set_help_flag();  // -h and --help are ordinary flags: the program writes its own help
  app->allow_extras();
  // With a maximum of one, a later word that is also a command's name, as in "help backup", stays
  // an operand.
  app->require_subcommand(0, 1);
  for (const OptionSpec& spec : GlobalOptions()) AddOption(app.get(), spec);
  for (const CommandSpec& command : Commands()) {
    CLI::App* sub = app->add_subcommand(command.name, LoadText(command.text_id));
    sub->set_help_flag();
    sub->allow_extras();
    sub->fallthrough();  // the global options may follow the command
    AddOperands(sub);
    for (const OptionSpec& spec : command.options) AddOption(sub, spec);
    CLI::Option* all = sub->get_option_no_throw("--all");
    CLI::Option* size = sub->get_option_no_throw("--size");
    // The lookups give null for a command without these options, such as list. One call is enough,
    // as CLI11 applies an exclusion in both directions.
    if (all && size) all->excludes(size);
  }
  CLI::App* help = app->add_subcommand("help");
  help->set_help_flag();
  help->allow_extras();
  help->fallthrough();
  AddOperands(help);
  return app;
}

std::vector<std::string> OptionNamesOf(const CommandSpec* command) {
  std::vector<std::string> names;
  auto add = [&names](const OptionSpec& spec) {
    const std::string text = spec.names;
    const size_t long_name = text.find("--");
    // Relies on the long name standing last in the spec: in "-s,--size" the dashes are found at 3,
    // and the rest is "--size".
    if (long_name != std::string::npos) names.push_back(text.substr(long_name));
  };
  if (command) {
    for (const OptionSpec& spec : command->options) add(spec);
  }
  // A null command yields these names alone. For a command of the table --help appears twice, once
  // from each list.
  for (const OptionSpec& spec : GlobalOptions()) add(spec);
  return names;
}

const OptionSpec* FindOption(const std::string& name) {
  auto named = [&name](const OptionSpec& spec) {
    // The commas at both ends make whole names match: ",-s,--size," contains ",--size," but not
    // ",--si,".
    const std::string names = std::string(",") + spec.names + ",";
    return names.find("," + name + ",") != std::string::npos;
  };
  // Global options are searched first, then the commands in table order, so "--json" gives the
  // spec of list, whose text is not the one for transfers.
  for (const OptionSpec& spec : GlobalOptions()) {
    if (named(spec)) return &spec;
  }
  for (const CommandSpec& command : Commands()) {
    for (const OptionSpec& spec : command.options) {
      if (named(spec)) return &spec;
    }
  }
  return nullptr;
}

}  // namespace orvane::cli
