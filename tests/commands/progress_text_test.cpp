// Risk: the elapsed time or the percentage shown wrongly (a missing unit, a wrapped clock,
// a division by zero on a tiny image).
#include <gtest/gtest.h>

#include "commands/progress_text.h"

namespace orvane {
namespace {

TEST(FormatElapsedTime, ShowsLargerUnitsOnlyOnceReached) {
  const struct {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 sec "},
      {59999, "59 sec "},
      {60000, "1 min 0 sec "},
      {3605000, "1 hour 0 min 5 sec "},
      {86400000, "1 day 0 hour 0 min 0 sec "},
      {90061000, "1 day 1 hour 1 min 1 sec "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatElapsedTime(c.ms), c.text) << c.ms;
}

TEST(ElapsedMilliseconds, SurvivesTheClockWrapping) {
  EXPECT_EQ(ElapsedMilliseconds(1000, 4000), 3000u);
  EXPECT_EQ(ElapsedMilliseconds(0xFFFFFF00u, 0x100), 0xFFu + 0x100u);
}

TEST(ProgressPercent, CountsInWholeThousands) {
  EXPECT_EQ(ProgressPercent(1019215872, 509607936), 50);
  EXPECT_EQ(ProgressPercent(1019215872, 999), 100);
  EXPECT_EQ(ProgressPercent(1019215872, 1019215872), 0);
  // A total below 1000 bytes must not divide by zero: it is counted in bytes.
  EXPECT_EQ(ProgressPercent(999, 500), 49);
  EXPECT_EQ(ProgressPercent(512, 512), 0);
  EXPECT_EQ(ProgressPercent(512, 1), 99);
  EXPECT_EQ(ProgressPercent(1000000, UINT64_MAX - 5), 0) << "a wrapped counter shows no progress";
}

}  // namespace
}  // namespace orvane
