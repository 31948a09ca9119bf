/*
 * Turns the parsed options of a command for several cards back into the argument list of one
 * card's child, and recognises such a list by its marker word. The marker must come first, because
 * TakeCardJobWord looks at the front alone; the operands come last, behind "--".
 */
#include "cli/card_job_arguments.h"

namespace orvane::cli {

std::vector<std::string> CardJobArguments(const Options& options, const CardTarget& card,
                                          JobPass pass) {
  std::vector<std::string> args = {kCardJobWord};
  if (!options.simulate_dir.empty()) args.insert(args.end(), {"--simulate", options.simulate_dir});
  if (options.include_loop) args.push_back("--include-loop");
  const bool backup = options.subcommand == Subcommand::Backup;
  args.push_back(backup ? "backup" : "restore");

  args.insert(args.end(), {"--card", options.card_kind == CardKindCFast ? "cfast" : "sd"});
  if (options.startup_mode == StartupModeAll) args.push_back("--all");
  if (options.startup_mode == StartupModeSize) {
    args.insert(args.end(), {"--size", std::to_string(options.startup_size)});
  }
  if (options.default_range) args.push_back("--default-range");
  if (backup && options.compress) args.push_back("--compress");
  // Passed on only when off: with verifying on, the line says nothing of it.
  if (!options.verify) args.push_back("--no-verify");
  if (!backup && options.internal_ok) args.push_back("--internal-ok");
  args.insert(args.end(), {"--yes", "--quiet", "--progress", "json"});
  if (pass == JobPass::Check) args.push_back("--dry-run");

  // Operands after "--": an image named "-x.img" stays an image.
  args.push_back("--");
  // Source before destination: a backup reads the disk into this card's own image, a restore
  // writes the one shared image to the disk.
  if (backup) {
    args.insert(args.end(), {card.disk, card.image});
  } else {
    args.insert(args.end(), {options.image, card.disk});
  }
  return args;
}

bool TakeCardJobWord(std::vector<std::string>* args) {
  if (args->empty() || args->front() != kCardJobWord) return false;
  args->erase(args->begin());
  return true;
}

}  // namespace orvane::cli
