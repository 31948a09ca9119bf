// The command line of the child orvane-cli that runs one card's job of a command naming
// several cards: the same options for every card, its own DISK (and IMAGE), and what lets
// the parent follow it.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace orvane::cli {

enum class JobPass {
  Check,  // every check of the card and its plan, nothing written (a dry run)
  Run,    // the job itself; the question was asked once for the whole command
};

// The first argument of every job: the program started as a card's job ends as on Ctrl-C
// when the command that started it ends (InterruptWhenInputEnds). Taken off the line before
// it is parsed; no person types it, so no help names it.
inline constexpr const char kCardJobWord[] = "--card-job-of-parent";

// The arguments (after the program's name) of `card`'s job in `options`, a backup or
// restore naming several cards. Both passes answer yes, speak JSON on standard output to
// the parent and are quiet on standard error (a check still says its plan there).
std::vector<std::string> CardJobArguments(const Options& options, const CardTarget& card,
                                          JobPass pass);

// Takes kCardJobWord off the front of `args`: true when it stood there.
bool TakeCardJobWord(std::vector<std::string>* args);

}  // namespace orvane::cli
