// Where the range a backup or recovery takes by default cannot serve and the whole card
// can, the window offers the whole card in one question instead of a refusal that sends
// the user to a start-up argument: a card smaller than the default range, an image that is
// not of the default range's size, a partition of the card reaching past the range. A range
// the user gave (MODE=ALL, SIZE=) is the user's choice and is never offered another.
#pragma once

#include <string>

#include "commands/step_result.h"

namespace orvane {

struct RangeOffer {
  // The plan of the range the start-up mode asks for (its refusal where it cannot serve).
  StepResult plan;
  // Not empty: the question that offers the whole card instead (Yes: the whole card; No:
  // back to the window, nothing done).
  std::string whole_card_question;
};

// The backup's range, after MeasureDriveAgain: PlanBackup, then, for the default range, a
// card smaller than it, or what it would leave out of disk `disk_number`'s data
// (AreasTheBackupLeavesOut). The transfer state holds the default range's plan afterwards.
RangeOffer PlanBackupRange(int disk_number);

// The recovery's range, after CheckImageFitsDrive: PlanRecovery and CheckImageFitsPlan; for
// the default range, where it refuses the image (the card is smaller than it; the image is
// larger than its area, or not its size) and the whole card takes it, the question. The
// transfer state holds the default range's plan afterwards.
RangeOffer PlanRecoveryRange();

}  // namespace orvane
