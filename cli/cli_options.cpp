#include "cli/cli_options.h"

#include <map>
#include <set>

namespace orvane::cli {

const char* const kUsageText =
    "Usage:\n"
    "  orvane-cli list [--json]\n"
    "  orvane-cli info DISK|IMAGE [--json]\n"
    "  orvane-cli backup DISK IMAGE [--compress] [--no-verify] [--card sd|cfast]\n"
    "                               [--all | --size BYTES] [--yes] [--quiet]\n"
    "  orvane-cli restore IMAGE DISK [--no-verify] [--card sd|cfast] [--all | --size BYTES]\n"
    "                                [--yes] [--internal-ok] [--quiet]\n"
    "  orvane-cli verify IMAGE DISK [--card sd|cfast] [--all | --size BYTES] [--quiet]\n"
    "\n"
    "DISK is a disk number as `list` shows it, or a block device path (/dev/sdb).\n"
    "Global options: --simulate DIR (the simulated disks of DIR), --include-loop (list\n"
    "loop devices; also ORVANE_INCLUDE_LOOP=1).\n"
    "restore refuses a disk that is one of the computer's own (internal) disks unless\n"
    "--internal-ok is given; --yes alone is not enough.\n"
    "Exit codes: 0 success, 1 failed, 2 usage, 3 refused before writing, 4 no rights, or\n"
    "the disk or the image file in use, 130 interrupted.\n";

namespace {

struct SubcommandSpec {
  Subcommand subcommand;
  size_t operands;
  std::set<std::string> options;
};

const std::map<std::string, SubcommandSpec>& Subcommands() {
  static const std::map<std::string, SubcommandSpec> subcommands = {
      {"list", {Subcommand::List, 0, {"--json"}}},
      {"info", {Subcommand::Info, 1, {"--json"}}},
      {"backup",
       {Subcommand::Backup, 2,
        {"--compress", "--no-verify", "--card", "--all", "--size", "--yes", "--quiet",
         "--dry-run", "--progress", "--json"}}},
      {"restore",
       {Subcommand::Restore, 2,
        {"--no-verify", "--card", "--all", "--size", "--yes", "--internal-ok", "--quiet",
         "--dry-run", "--progress", "--json"}}},
      {"verify", {Subcommand::Verify, 2, {"--card", "--all", "--size", "--quiet", "--progress", "--json"}}},
  };
  return subcommands;
}

bool TakesValue(const std::string& option) {
  return option == "--card" || option == "--size" || option == "--simulate" ||
         option == "--progress";
}

}  // namespace

bool ParseByteCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> given;  // command options, checked later
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options->subcommand = Subcommand::Help;
      return true;
    }
    std::string value;
    const size_t equals = arg.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (TakesValue(arg)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          *error = arg + " needs a value";
          return false;
        }
        value = args[++i];
      }
    } else if (inline_value) {
      *error = arg + " takes no value";
      return false;
    }
    if (arg == "--simulate") {
      if (value.empty()) {
        *error = "--simulate needs a folder";
        return false;
      }
      options->simulate_dir = value;
    } else if (arg == "--include-loop") {
      options->include_loop = true;
    } else {
      given.emplace_back(arg, value);
    }
  }

  if (operands.empty()) {
    *error = "no command given";
    return false;
  }
  const auto found = Subcommands().find(operands[0]);
  if (found == Subcommands().end()) {
    *error = "unknown command '" + operands[0] + "'";
    return false;
  }
  const SubcommandSpec& spec = found->second;
  options->subcommand = spec.subcommand;
  if (operands.size() - 1 != spec.operands) {
    *error = operands[0] + " takes " + std::to_string(spec.operands) + " operand" +
             (spec.operands == 1 ? "" : "s");
    return false;
  }

  bool all = false, size = false;
  for (const auto& [option, value] : given) {
    if (!spec.options.count(option)) {
      *error = "option " + option + " does not apply to " + operands[0];
      return false;
    }
    if (option == "--json") {
      options->json = true;
    } else if (option == "--compress") {
      options->compress = true;
    } else if (option == "--no-verify") {
      options->verify = false;
    } else if (option == "--yes") {
      options->yes = true;
    } else if (option == "--dry-run") {
      options->dry_run = true;
    } else if (option == "--progress") {
      if (value == "json") {
        options->progress = ProgressMode::Json;
      } else if (value == "auto") {
        options->progress = ProgressMode::Auto;
      } else {
        *error = "--progress takes auto or json, not '" + value + "'";
        return false;
      }
    } else if (option == "--internal-ok") {
      options->internal_ok = true;
    } else if (option == "--quiet") {
      options->quiet = true;
    } else if (option == "--card") {
      if (value == "sd") {
        options->card_kind = CardKindSd;
      } else if (value == "cfast") {
        options->card_kind = CardKindCFast;
      } else {
        *error = "--card takes sd or cfast, not '" + value + "'";
        return false;
      }
    } else if (option == "--all") {
      all = true;
      options->startup_mode = StartupModeAll;
    } else if (option == "--size") {
      if (!ParseByteCount(value, &options->startup_size)) {
        *error = "--size takes a decimal byte count, not '" + value + "'";
        return false;
      }
      size = true;
      options->startup_mode = StartupModeSize;
    }
  }
  if (all && size) {
    *error = "--all and --size exclude each other";
    return false;
  }

  // A transfer's --json is its JSON progress and result.
  if (options->json && options->subcommand != Subcommand::Info) {
    options->progress = ProgressMode::Json;
  }

  switch (options->subcommand) {
    case Subcommand::Info:
      options->disk = operands[1];
      break;
    case Subcommand::Backup:
      options->disk = operands[1];
      options->image = operands[2];
      break;
    case Subcommand::Restore:
    case Subcommand::Verify:
      options->image = operands[1];
      options->disk = operands[2];
      break;
    default:
      break;
  }
  return true;
}

}  // namespace orvane::cli
