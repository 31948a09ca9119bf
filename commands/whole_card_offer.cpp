#include "commands/whole_card_offer.h"

#include "commands/backup_steps.h"
#include "commands/copied_range.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {

// "972.00MB (1,019,215,872 bytes)".
std::string SizeWithBytes(uint64_t bytes) {
  return FormatSizeText(bytes) + " (" +
         FormatText(LoadText(IDS_BYTE_COUNT).c_str(), GroupedNumber(bytes).c_str()) + ")";
}

StepResult PlanAndFitRecovery(bool whole_card) {
  StepResult step = PlanRecovery(whole_card);
  if (step.ok()) step = CheckImageFitsPlan();
  return step;
}

}  // namespace

RangeOffer PlanBackupRange(int disk_number) {
  RangeOffer offer;
  offer.plan = PlanBackup();
  if (!DefaultRange()) return offer;
  if (!offer.plan.ok()) {
    // The default sizes are whole sectors: the only refusal left is a card smaller than it.
    offer.whole_card_question =
        FormatText(LoadText(IDS_SMALL_CARD_WHOLE_CARD_QUESTION).c_str(),
                   SizeWithBytes(DriveSize.load()).c_str(), SizeWithBytes(BackupSize.load()).c_str());
    return offer;
  }
  const std::vector<DiskArea> left_out = AreasTheBackupLeavesOut(disk_number);
  if (!left_out.empty()) offer.whole_card_question = WholeCardQuestionText(left_out);
  return offer;
}

RangeOffer PlanRecoveryRange() {
  RangeOffer offer;
  offer.plan = PlanRecovery();
  const bool plan_refused = !offer.plan.ok();
  const uint64_t default_size = RecoverySize.load();
  std::string default_range;
  if (!plan_refused) {
    // The planned range, not what the image would cover of it (RecoveryRangeText).
    default_range = CopiedRangeText(default_size - TailSize.load(), TailSize.load(),
                                    DriveSize.load());
    offer.plan = CheckImageFitsPlan();
  }
  if (offer.plan.ok() || !DefaultRange()) return offer;
  // Would the whole card take it? Tried on the transfer state, which gets the default
  // range's plan back afterwards whatever the answer.
  const bool whole_card_serves = PlanAndFitRecovery(true).ok();
  PlanRecovery();
  if (!whole_card_serves) return offer;
  const std::string why =
      plan_refused ? FormatText(LoadText(IDS_CARD_BELOW_DEFAULT_RANGE).c_str(),
                                SizeWithBytes(DriveSize.load()).c_str(),
                                SizeWithBytes(default_size).c_str())
                   : FormatText(LoadText(IDS_IMAGE_NOT_DEFAULT_RANGE).c_str(),
                                SizeWithBytes(ImageSize.load()).c_str(), default_range.c_str());
  offer.whole_card_question =
      FormatText(LoadText(IDS_WRITE_WHOLE_CARD_QUESTION).c_str(), why.c_str(),
                 FormatSizeText(DriveSize.load()).c_str());
  return offer;
}

}  // namespace orvane
