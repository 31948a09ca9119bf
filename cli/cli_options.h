// The command line of orvane-cli: its subcommands, their operands and options, parsed
// without touching any disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/byte_count.h"
#include "engine/transfer_state.h"

namespace orvane::cli {

// Exit codes.
enum ExitCode : int {
  ExitSuccess = 0,
  ExitFailed = 1,       // the operation failed (read, write, verify, damaged archive)
  ExitUsage = 2,        // the command line is wrong
  ExitRefused = 3,      // refused before anything was written
  ExitNoAccess = 4,     // no rights to open the disk, or the disk or image file is in use
  ExitInterrupted = 130,
};

enum class Subcommand { Help, List, Info, Backup, Restore, Verify, Version };

// How a transfer shows its progress: Auto draws the updating line on a terminal and a plain
// line every few seconds otherwise (nothing when quiet); Json prints one JSON object per
// line on standard output, and a result object at the end.
enum class ProgressMode { Auto, Json };

// One card of a command that names several: the disk operand and, for a backup, its image.
struct CardTarget {
  std::string disk;
  std::string image;
  bool operator==(const CardTarget&) const = default;
};

struct Options {
  Subcommand subcommand = Subcommand::Help;
  // The command the help is asked for (empty: the overview). After a usage error, the
  // command the line named, so that the error can point to its help.
  std::string help_topic;
  std::string disk;   // a disk number as `list` shows it, or a block device path
  std::string image;
  // Set when the command names more than one card: each is a job of its own (`disk` is
  // then empty, and `image` is the one image of a restore).
  std::vector<CardTarget> cards;
  bool json = false;
  bool compress = false;
  bool verify = true;
  bool yes = false;
  bool internal_ok = false;  // restore may write one of the computer's own disks
  // The default range is copied (or written) even where a partition reaches past it.
  bool default_range = false;
  bool quiet = false;
  bool dry_run = false;      // backup and restore print their plan and stop
  ProgressMode progress = ProgressMode::Auto;
  uint8_t card_kind = CardKindSd;              // --card sd|cfast
  uint32_t startup_mode = StartupModeDefault;  // --all: StartupModeAll, --size: StartupModeSize
  uint64_t startup_size = 0;
  std::string simulate_dir;    // --simulate DIR
  bool include_loop = false;
};

// A backup's "DISK:IMAGE" operand, split at its first ':' (so "2:C:\\a.img" keeps the
// drive letter): DISK is a disk number or a device path; false for a word of another shape.
bool SplitCardOperand(const std::string& word, CardTarget* target);

// Parses the arguments after the program name, in the current language. False with a
// one-line reason for a usage error (a "did you mean" where a known word is near).
// -h or --help anywhere asks for help, which wins over any error on the line.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

}  // namespace orvane::cli
