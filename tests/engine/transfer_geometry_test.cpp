// Risk: copying the wrong amount of a card (a wrong planned size, tail or gap), starting a
// copy that should have been refused, or writing an image whose tail would not land on the
// card's last sectors.
#include <gtest/gtest.h>

#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"

namespace orvane {
namespace {

// One call of PlanTransfer and what must come of it; sizes are in bytes. PlansOrRefuses runs once
// per row, each time with a new plan, so rows cannot affect one another.
struct GeometryCase {
  const char* name;
  uint8_t card;
  uint32_t mode;
  // Nonzero only in StartupModeSize rows. The other modes get 0 and still plan a full size, while
  // StartupModeSize with 0 is refused as InvalidSize.
  uint64_t startup_size;
  uint64_t drive;
  PlanRefusal refusal;
  // The tail is part of planned, not added to it: 1019215872 with a tail of 512 leaves a first
  // part of 1019215360. In refused rows tail and gap are read by no check.
  uint64_t planned, tail, gap;
};

// GoogleTest finds this by argument lookup, so it must stay in the type's namespace; without it a
// failure prints the row as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

// Decimal, not 2 GiB, yet still whole sectors: 3906250 * 512. The row that adds 100 bytes relies
// on that to be refused for its odd size.
constexpr uint64_t kTwoGB = 2000000000;

// Rows sit on both sides of each limit, one 512-byte sector apart. At 31142264832 a CFast drive is
// copied whole; one sector less plans 15804137472 and leaves a gap of 15338126848. The size cast
// from -512 wraps to 2^64 - 512, still a multiple of 512, so it is refused as too large and not as
// InvalidSize.
const GeometryCase kCases[] = {
    {"SdDefaultSkipsGapAndCopiesLastSector", CardKindSd, StartupModeDefault, 0, kTwoGB,
     PlanRefusal::None, 1019215872, 512, 980784128},
    {"SdExactlyPlannedSizeHasNoGapSoNoTail", CardKindSd, StartupModeDefault, 0, 1019215872,
     PlanRefusal::None, 1019215872, 0, 0},
    {"SdSmallerThanPlannedIsRefused", CardKindSd, StartupModeDefault, 0, 1019215360,
     PlanRefusal::LargerThanDrive, 1019215872, 512, 0},
    {"CFastAtLargeThresholdCopiesWholeDisk", CardKindCFast, StartupModeDefault, 0,
     31142264832, PlanRefusal::None, 31142264832, 0, 0},
    {"CFastOneSectorBelowThresholdUsesSmallSize", CardKindCFast, StartupModeDefault, 0,
     31142264832 - 512, PlanRefusal::None, 15804137472, 0, 31142264832 - 512 - 15804137472},
    {"CFastLargerDiskCopiesLargeSize", CardKindCFast, StartupModeDefault, 0, 64000000000,
     PlanRefusal::None, 31142264832, 0, 64000000000 - 31142264832},
    {"CFastBelowSmallSizeIsRefused", CardKindCFast, StartupModeDefault, 0, 15804137472 - 512,
     PlanRefusal::LargerThanDrive, 15804137472, 0, 0},
    {"ModeAllCopiesWholeDiskWithoutTail", CardKindSd, StartupModeAll, 0, kTwoGB,
     PlanRefusal::None, kTwoGB, 0, 0},
    {"ModeAllOnOddSizedDiskIsRefused", CardKindSd, StartupModeAll, 0, kTwoGB + 100,
     PlanRefusal::InvalidSize, kTwoGB + 100, 512, 0},
    {"SizeOnSdKeepsTailAndGap", CardKindSd, StartupModeSize, 1048576, kTwoGB,
     PlanRefusal::None, 1048576, 512, kTwoGB - 1048576},
    {"SizeNotSectorMultipleIsRefused", CardKindSd, StartupModeSize, 1000, kTwoGB,
     PlanRefusal::InvalidSize, 1000, 512, 0},
    {"NegativeSizeIsHugeAndRefusedAsTooLarge", CardKindSd, StartupModeSize,
     static_cast<uint64_t>(-512), kTwoGB, PlanRefusal::LargerThanDrive,
     18446744073709551104ull, 512, 0},
    {"SizeZeroOnSdIsRefusedNotPlannedWithTailLargerThanImage", CardKindSd, StartupModeSize, 0,
     kTwoGB, PlanRefusal::InvalidSize, 0, 512, 0},
    {"SizeOnCFastHasNoTail", CardKindCFast, StartupModeSize, 1048576, kTwoGB,
     PlanRefusal::None, 1048576, 0, kTwoGB - 1048576},
};

class TransferGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(TransferGeometry, PlansOrRefuses) {
  const GeometryCase& c = GetParam();
  TransferPlan plan;
  EXPECT_EQ(PlanTransfer(c.card, c.mode, c.startup_size, c.drive, &plan), c.refusal);
  // Checked for refusals too: a startup size of 1000 is refused, but the plan must still hold
  // 1000.
  EXPECT_EQ(plan.planned_size, c.planned);
  if (c.refusal == PlanRefusal::None) {
    EXPECT_EQ(plan.tail_size, c.tail);
    EXPECT_EQ(plan.gap_size, c.gap);
    EXPECT_EQ(plan.gap_size + plan.planned_size, c.drive);
    // Sizes are unsigned, so a tail larger than the plan would make planned minus tail wrap to a
    // huge first part.
    EXPECT_LE(plan.tail_size, plan.planned_size);
  }
}

// The generator's names become part of the test names, so each must be unique in its table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransferGeometry, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shared by two tables: image is the exact length in kFits, but only a lower bound in kLeastFits.
struct FitCase {
  const char* name;
  uint64_t image, planned, tail;
  ImageFit fit;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

// The order of the checks shows here: 100 bytes against a 512-byte tail also differs from the
// planned size, yet must be reported as ShorterThanTail.
const FitCase kFits[] = {
    {"ImageOfPlannedSizeWithTailFits", 24u << 20, 24u << 20, 512, ImageFit::Fits},
    // A shorter image would put its last 512 bytes right after its first part.
    {"ShorterImageWithTailIsRefused", (10u << 20) + 512, 24u << 20, 512, ImageFit::NotPlannedSize},
    {"LongerImageWithTailIsRefused", (24u << 20) + 512, 24u << 20, 512, ImageFit::LargerThanPlan},
    {"ImageShorterThanTailIsRefused", 100, 24u << 20, 512, ImageFit::ShorterThanTail},
    // Without a tail an image is written from the start and may cover part of the card.
    {"ShorterImageWithoutTailFits", 10u << 20, 32u << 20, 0, ImageFit::Fits},
    {"EmptyImageIsRefused", 0, 32u << 20, 0, ImageFit::Empty},
    {"LongerImageWithoutTailIsRefused", (32u << 20) + 512, 32u << 20, 0, ImageFit::LargerThanPlan},
};

// A suite of its own although LeastLengthAgainstPlan takes the same row type, because values are
// bound to a suite by its name and the two tables expect different answers for equal numbers.
class ImageAgainstPlan : public ::testing::TestWithParam<FitCase> {};

TEST_P(ImageAgainstPlan, FitsOrIsRefused) {
  const FitCase& c = GetParam();
  TransferPlan plan;
  // Only the planned size and the tail are set, so the expected fit must not depend on the gap.
  plan.planned_size = c.planned;
  plan.tail_size = c.tail;
  EXPECT_EQ(FitImageToPlan(c.image, plan), c.fit);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageAgainstPlan, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

// An image whose length shows only once read, against the same plans: only a least length
// past P refuses it before it is read.
const FitCase kLeastFits[] = {
    {"LeastOfZeroIsNotEmpty", 0, 32u << 20, 0, ImageFit::Fits},
    {"ShortLeastWithTailMayYetBeThePlannedSize", 1000, 24u << 20, 512, ImageFit::Fits},
    {"LeastShorterThanTailMayYetBeThePlannedSize", 100, 24u << 20, 512, ImageFit::Fits},
    {"LeastOfExactlyThePlanFits", 24u << 20, 24u << 20, 512, ImageFit::Fits},
    {"LeastPastThePlanWithTailIsRefused", (24u << 20) + 512, 24u << 20, 512,
     ImageFit::LargerThanPlan},
    {"LeastPastThePlanWithoutTailIsRefused", (32u << 20) + 1, 32u << 20, 0,
     ImageFit::LargerThanPlan},
};

class LeastLengthAgainstPlan : public ::testing::TestWithParam<FitCase> {};

TEST_P(LeastLengthAgainstPlan, FitsOrIsRefused) {
  const FitCase& c = GetParam();
  TransferPlan plan;
  plan.planned_size = c.planned;
  plan.tail_size = c.tail;
  // 100 bytes with a 512-byte tail must fit here, though FitImageToPlan refuses it, since more may
  // follow. One byte past the plan is enough to refuse: 33554433 against 33554432.
  EXPECT_EQ(FitLeastLengthToPlan(c.image, plan), c.fit);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeastLengthAgainstPlan, ::testing::ValuesIn(kLeastFits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
