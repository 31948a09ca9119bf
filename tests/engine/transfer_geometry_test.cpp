// Risk: copying the wrong amount of a card (a wrong planned size, tail or gap) or starting a
// copy that should have been refused.
#include <gtest/gtest.h>

#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"

namespace orvane {
namespace {

struct GeometryCase {
  const char* name;
  uint8_t card;
  uint32_t mode;
  uint64_t startup_size;
  uint64_t drive;
  PlanRefusal refusal;
  uint64_t planned, tail, gap;
};

constexpr uint64_t kTwoGB = 2000000000;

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
  EXPECT_EQ(plan.planned_size, c.planned);
  if (c.refusal == PlanRefusal::None) {
    EXPECT_EQ(plan.tail_size, c.tail);
    EXPECT_EQ(plan.gap_size, c.gap);
    EXPECT_EQ(plan.gap_size + plan.planned_size, c.drive);
    EXPECT_LE(plan.tail_size, plan.planned_size);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferGeometry, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
