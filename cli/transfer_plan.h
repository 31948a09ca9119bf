// What a backup, restore or verification is about to do, said before it starts: the card
// kind, the start-up mode, the card's bytes it covers (first part, gap and tail as disk
// offsets), the image's form, whether each block is verified, and the card. Every number
// is taken from the layout the worker will use (the transfer state's plan), never worked
// out again here.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/cli_options.h"
#include "cli/disk_inventory.h"
#include "stream/status.h"

namespace orvane::cli {

enum class PlannedOperation { Backup, Restore, Verify };

struct TransferPlanFacts {
  PlannedOperation operation = PlannedOperation::Backup;
  uint8_t card_kind = 0;
  uint32_t startup_mode = 0;
  uint64_t planned_size = 0;  // P
  // On the disk: the first part from offset 0, then the gap, then the tail up to the end
  // of the planned area.
  uint64_t first_part = 0;
  uint64_t gap = 0;
  uint64_t tail = 0;
  std::string form;           // "raw", "ZIP", "gzip", ...
  bool verify = true;         // each block read back (backup, restore)
  std::string image;
  int disk_number = -1;
  std::string device;
  std::string model;
  uint64_t card_size = 0;
  bool dry_run = false;
};

// The plan of a backup of `disk` after PlanBackup, from the layout the backup worker takes
// (DriveSize, GapSize, TailSize).
Status PlanOfBackup(const DiskEntry& disk, const Options& options, bool compressed,
                    TransferPlanFacts* facts);
// The plan of a restore or verification after PlanRecovery and CheckImageFitsPlan, from
// the layout the examined image is placed through.
Status PlanOfImageTransfer(PlannedOperation operation, const DiskEntry& disk,
                           const Options& options, bool compressed, TransferPlanFacts* facts);

// The plan as one line in the current language.
std::string PlanLine(const TransferPlanFacts& facts);
// The same facts as the JSON object {"type":"plan",...}.
nlohmann::json PlanJson(const TransferPlanFacts& facts);

// Says the plan that `planned` made (PlanOfBackup, PlanOfImageTransfer): the line on
// standard error (unless quiet, but always for a dry run) and the JSON object. A plan that
// could not be made is printed as the reason and refused (ExitRefused); else ExitSuccess.
int SayPlan(const Status& planned, const TransferPlanFacts& facts, const Options& options);

}  // namespace orvane::cli
