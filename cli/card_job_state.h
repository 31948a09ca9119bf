// What the command that runs several cards knows of one card's job: the card, and what the
// job's JSON objects (plan, progress, result) told of it so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_options.h"

namespace orvane::cli {

struct CardJobState {
  CardTarget target;         // as the command line named it
  int disk_number = -1;
  std::string device;        // "/dev/sdb"
  std::string label;         // "disk 2 (/dev/sdb)", for every line about the card
  std::string image;         // the image this card is written from or backed up into

  bool running = false;      // its job was started (the checks passed)
  bool verify_each_block = false;
  std::string phase;         // "read", "write", "verify"; empty before the first progress
  uint64_t done = 0;
  uint64_t total = 0;
  std::optional<double> bytes_per_second;

  bool ended = false;
  int exit_code = 0;
  std::string status;        // "success", "failed", "refused", "interrupted"
  std::string message;       // why, when it did not succeed
  uint64_t elapsed_ms = 0;
  std::string sha256;
  // A recovery that began writing the card and did not succeed: the card is left without
  // its start. A job that ended without its result counts so once its transfer had begun.
  bool card_incomplete = false;
  std::vector<std::string> said;  // what the job wrote on standard error, line by line
};

// Takes one of the job's JSON objects into *card; false for a line that is no JSON object,
// left unchanged.
bool TakeJobObject(const std::string& line, CardJobState* card, nlohmann::json* object);

// The job ended with `exit_code`: its result object's status stands where one came, else
// the code tells (a job that ended without a result failed, however it ended).
void EndJob(int exit_code, CardJobState* card);

// A job whose result will not be known (it ended without one, or the command quits without
// waiting for it): its card counts as incomplete once its transfer had begun.
void MarkUntold(CardJobState* card);

}  // namespace orvane::cli
