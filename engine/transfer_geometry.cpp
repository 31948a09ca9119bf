/*
 * Decides how much of a card is copied and whether an image fits that plan. PlanTransfer settles
 * the planned size first, then derives the gap from the drive and drops the tail where no gap is
 * left. The fit functions work from the finished plan, where a tail size of 0 means that only the
 * card's size bounds the image.
 */
#include "engine/transfer_geometry.h"

#include "engine/transfer_state.h"

namespace orvane {

PlanRefusal PlanTransfer(uint8_t card_kind, uint32_t startup_mode, uint64_t startup_size,
                         uint64_t drive_size, TransferPlan* plan) {
  *plan = TransferPlan{};
  if (card_kind == CardKindCFast) {
    plan->planned_size =
        drive_size >= CFastLargePlannedSize ? CFastLargePlannedSize : CFastSmallPlannedSize;
    plan->tail_size = 0;
  } else {
    plan->planned_size = SdPlannedSize;
    plan->tail_size = SdTailSize;
  }
  // The start-up mode replaces only the planned size; an SD card's tail stays planned until the
  // gap is known.
  if (startup_mode == StartupModeAll) plan->planned_size = drive_size;
  if (startup_mode == StartupModeSize) plan->planned_size = startup_size;

  // An empty plan would leave the tail larger than the image; no card is backed up as nothing.
  if (plan->planned_size == 0 || plan->planned_size % SectorSize != 0) {
    return PlanRefusal::InvalidSize;
  }
  // Checked before the subtraction below, which is unsigned and would wrap to a huge gap.
  if (plan->planned_size > drive_size) return PlanRefusal::LargerThanDrive;
  plan->gap_size = drive_size - plan->planned_size;
  // With no gap the image already ends on the drive's last byte, so it is copied as one part.
  if (plan->gap_size == 0) plan->tail_size = 0;
  return PlanRefusal::None;
}

uint64_t WritableImageSize(const TransferPlan& plan) {
  return plan.tail_size != 0 ? plan.planned_size : plan.planned_size + plan.gap_size;
}

ImageFit FitImageToPlan(uint64_t image_size, const TransferPlan& plan) {
  if (image_size == 0) return ImageFit::Empty;
  if (image_size < plan.tail_size) return ImageFit::ShorterThanTail;
  if (plan.tail_size != 0 && image_size != plan.planned_size) {
    return image_size > plan.planned_size ? ImageFit::LargerThanPlan : ImageFit::NotPlannedSize;
  }
  if (image_size > WritableImageSize(plan)) return ImageFit::LargerThanPlan;
  return ImageFit::Fits;
}

ImageFit FitLeastLengthToPlan(uint64_t least_length, const TransferPlan& plan) {
  return least_length > WritableImageSize(plan) ? ImageFit::LargerThanPlan : ImageFit::Fits;
}

}  // namespace orvane
