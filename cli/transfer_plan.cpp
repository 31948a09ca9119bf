/*
 * Gathers the facts of a planned transfer and says them twice, as a sentence for the user and as
 * JSON for a script. The two plan builders obtain a layout, pass on its error if there is none,
 * and otherwise copy the layout, the transfer state's globals, the disk and the options into one
 * TransferPlanFacts. The text and the JSON take their facts from that struct alone, so they agree.
 * The globals must therefore be set before a builder runs; SayPlan's exit code then tells the
 * command whether to go on.
 */
#include "cli/transfer_plan.h"

#include <cstdio>

#include "cli/cli_support.h"
#include "cli/transfer_report.h"

#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "engine/examined_image.h"
#include "engine/transfer_layout.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {

namespace {

// What every plan shares: the transfer state's choices, the card and the image.
void CommonFacts(PlannedOperation operation, const DiskEntry& disk, const Options& options,
                 const TransferLayout& layout, uint64_t planned, TransferPlanFacts* facts) {
  // The form is left to the callers: a backup and an examined image find it in different ways.
  facts->operation = operation;
  facts->card_kind = CardKind.load();
  facts->startup_mode = StartupMode.load();
  facts->planned_size = planned;
  facts->first_part = layout.first_part();
  facts->gap = layout.gap();
  facts->tail = layout.tail();
  // Backup and Restore store VerifyEnabled just before they build the plan; a builder run earlier
  // would report a stale choice.
  facts->verify = VerifyEnabled.load() != 0;
  facts->image = options.image;
  facts->disk_number = disk.number;
  facts->device = disk.description.device_path;
  facts->model = disk.description.model;
  facts->card_size = DriveSize.load();
  facts->dry_run = options.dry_run;
}

std::string Grouped(uint64_t value) { return GroupedNumber(value); }

std::string KindText(uint8_t card_kind) {
  return LoadText(card_kind == CardKindCFast ? IDS_PLAN_KIND_CFAST : IDS_PLAN_KIND_SD);
}

// An unexpected mode value reads as the default mode, here and in ModeName alike.
std::string ModeText(const TransferPlanFacts& f) {
  switch (f.startup_mode) {
    case StartupModeAll:
      return LoadText(IDS_PLAN_MODE_ALL);
    case StartupModeSize:
      return FormatText(LoadText(IDS_PLAN_MODE_SIZE).c_str(), Grouped(f.planned_size).c_str());
    default:
      return FormatText(LoadText(IDS_PLAN_MODE_DEFAULT).c_str(), Grouped(f.planned_size).c_str());
  }
}

// The disk bytes covered, as inclusive offsets (the first part is never empty: the plan
// refuses a size below the tail).
std::string RangesText(const TransferPlanFacts& f) {
  const std::string first_end = Grouped(f.first_part - 1);
  if (f.tail != 0) {
    // With a first part of 1000, a gap of 200 and a tail of 50, the first part ends at 999 and the
    // tail runs from 1200 to 1249.
    const uint64_t tail_start = f.first_part + f.gap;
    return FormatText(LoadText(IDS_PLAN_RANGE_TAIL).c_str(), "0", first_end.c_str(),
                      Grouped(tail_start).c_str(), Grouped(tail_start + f.tail - 1).c_str(),
                      Grouped(f.gap).c_str());
  }
  // A gap without a tail: only one range is covered, and the gap's size is said after it.
  if (f.gap != 0) {
    return FormatText(LoadText(IDS_PLAN_RANGE_GAP).c_str(), "0", first_end.c_str(),
                      Grouped(f.gap).c_str());
  }
  return FormatText(LoadText(IDS_PLAN_RANGE_WHOLE).c_str(), "0", first_end.c_str());
}

std::string CardText(const TransferPlanFacts& f) {
  const std::string model = f.model.empty() ? LoadText(IDS_PLAN_MODEL_UNKNOWN) : f.model;
  return FormatText(LoadText(IDS_PLAN_CARD).c_str(), f.device.c_str(), model.c_str(),
                    FormatSizeText(f.card_size).c_str(), Grouped(f.card_size).c_str());
}

std::string FormText(const TransferPlanFacts& f) {
  // Compared by name, so the builders must take the form from ImageFormatName too; any other
  // spelling of raw would be said to be compressed.
  if (f.form == ImageFormatName(ImageFormat::Raw)) return LoadText(IDS_PLAN_RAW);
  return FormatText(LoadText(IDS_PLAN_COMPRESSED).c_str(), f.form.c_str());
}

// Fixed words for the JSON, the same in every language, unlike ModeText.
const char* ModeName(uint32_t startup_mode) {
  switch (startup_mode) {
    case StartupModeAll:
      return "all";
    case StartupModeSize:
      return "size";
    default:
      return "default";
  }
}

const char* OperationName(PlannedOperation operation) {
  switch (operation) {
    case PlannedOperation::Backup:
      return "backup";
    case PlannedOperation::Restore:
      return "restore";
    case PlannedOperation::Verify:
      break;
  }
  // Verify leaves the switch for this return, so the function has a value on every path without a
  // default case.
  return "verify";
}

// Start and length, where RangesText gives inclusive ends: a first part of 1000 is offset 0,
// length 1000.
nlohmann::json Extent(uint64_t offset, uint64_t length) {
  return {{"offset", offset}, {"length", length}};
}

}  // namespace

Status PlanOfBackup(const DiskEntry& disk, const Options& options, bool compressed,
                    TransferPlanFacts* facts) {
  TransferLayout layout;
  const Status s = TransferLayout::ForDisk(DriveSize.load(), GapSize.load(), TailSize.load(),
                                           &layout);
  // On failure `facts` is left untouched; SayPlan then looks at the status alone.
  if (!s.ok()) return s;
  CommonFacts(PlannedOperation::Backup, disk, options, layout, BackupSize.load(), facts);
  facts->form = ImageFormatName(compressed ? ImageFormat::Zip : ImageFormat::Raw);
  return Status::Ok();
}

Status PlanOfImageTransfer(PlannedOperation operation, const DiskEntry& disk,
                           const Options& options, bool compressed, TransferPlanFacts* facts) {
  TransferLayout layout;
  const Status s = ExaminedImageLayout(compressed, &layout);
  if (!s.ok()) return s;
  CommonFacts(operation, disk, options, layout, RecoverySize.load(), facts);
  // ExaminedForm is consulted for a compressed image only; an uncompressed one is raw whatever it
  // holds.
  facts->form = ImageFormatName(compressed ? ExaminedForm.format : ImageFormat::Raw);
  return Status::Ok();
}

std::string PlanLine(const TransferPlanFacts& f) {
  const std::string kind = KindText(f.card_kind);
  const std::string mode = ModeText(f);
  const std::string ranges = RangesText(f);
  const std::string card = CardText(f);
  const std::string form = FormText(f);
  const std::string verify = LoadText(f.verify ? IDS_PLAN_VERIFY_ON : IDS_PLAN_VERIFY_OFF);
  // Each string takes its facts in its own order: a backup names the card before the image, the
  // other two the image before the card. A verification has no text about verifying.
  switch (f.operation) {
    case PlannedOperation::Backup:
      return FormatText(LoadText(IDS_PLAN_BACKUP).c_str(), kind.c_str(), mode.c_str(),
                        ranges.c_str(), card.c_str(), f.image.c_str(), form.c_str(),
                        verify.c_str());
    case PlannedOperation::Restore:
      return FormatText(LoadText(IDS_PLAN_RESTORE).c_str(), kind.c_str(), mode.c_str(),
                        f.image.c_str(), form.c_str(), verify.c_str(), ranges.c_str(),
                        card.c_str());
    case PlannedOperation::Verify:
      break;
  }
  return FormatText(LoadText(IDS_PLAN_VERIFY).c_str(), kind.c_str(), mode.c_str(),
                    f.image.c_str(), form.c_str(), ranges.c_str(), card.c_str());
}

nlohmann::json PlanJson(const TransferPlanFacts& f) {
  // The image size leaves out the gap: 1000 + 50 = 1050 bytes for a planned area of 1250. It comes
  // from the layout, so a compressed file's own size may differ. An empty gap or tail keeps its
  // key, with length 0, and an unknown model is null.
  nlohmann::json plan = {
      {"type", "plan"},
      {"operation", OperationName(f.operation)},
      {"card_kind", f.card_kind == CardKindCFast ? "cfast" : "sd"},
      {"mode", ModeName(f.startup_mode)},
      {"planned_size", f.planned_size},
      {"first_part", Extent(0, f.first_part)},
      {"gap", Extent(f.first_part, f.gap)},
      {"tail", Extent(f.first_part + f.gap, f.tail)},
      {"image", f.image},
      {"image_size", f.first_part + f.tail},
      {"form", f.form},
      {"compressed", f.form != ImageFormatName(ImageFormat::Raw)},
      {"disk",
       {{"number", f.disk_number},
        {"device", f.device},
        {"model", f.model.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.model)},
        {"size", f.card_size}}},
      {"dry_run", f.dry_run},
  };
  if (f.operation != PlannedOperation::Verify) plan["verify"] = f.verify;
  return plan;
}

// `facts` must stay a reference: the callers build the plan in the first argument of the same
// call, and a copy could be made before it is filled.
int SayPlan(const Status& planned, const TransferPlanFacts& facts, const Options& options) {
  if (!planned.ok()) {
    PrintError(planned.message());
    return ExitRefused;
  }
  if (!options.quiet || options.dry_run) {
    std::fprintf(stderr, "%s\n", PlanLine(facts).c_str());
    std::fflush(stderr);
  }
  // Quiet does not silence the JSON; PrintJsonLine itself drops the object when JSON is off.
  PrintJsonLine(PlanJson(facts));
  return ExitSuccess;
}

}  // namespace orvane::cli
