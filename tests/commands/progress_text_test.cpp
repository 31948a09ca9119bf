// Risk: the elapsed time, the percentage or the speed and time left shown wrongly (a
// missing unit, a wrapped clock, a division by zero on a tiny image, a speed averaged since
// the start that hides a card slowing down, the status text lost in front of the speed).
#include <gtest/gtest.h>

#include "commands/progress_text.h"
#include "resources/strings/string_table.h"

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

struct Sample {
  uint32_t ms;
  uint64_t remaining;
};

// The status line after the counter samples of one operation, the first at its start.
TEST(ProgressStatusText, SpeedAndTimeLeftComeFromTheLastSecondsOnly) {
  const uint64_t MB = 1000000;
  const struct {
    const char* name;
    std::vector<Sample> samples;
    bool verify;
    const char* text;
  } cases[] = {
      {"one sample has no speed", {{1000, 100 * MB}}, false, "Reading...  measuring the speed"},
      {"too short a span", {{1000, 100 * MB}, {1500, 90 * MB}}, false,
       "Reading...  measuring the speed"},
      {"10 MB in a second", {{1000, 100 * MB}, {2000, 90 * MB}}, false,
       "Reading...  10.0 MB/s, 9 sec left"},
      {"time left rounded up", {{0, 100 * MB}, {1000, 25 * MB + 1}}, false,
       "Reading...  75.0 MB/s, 1 sec left"},
      {"minutes and seconds", {{0, 1000 * MB}, {2000, 990 * MB}}, false,
       "Reading...  5.0 MB/s, 3 min 18 sec left"},
      {"hours and minutes", {{0, 100000 * MB}, {1000, 99999 * MB}}, false,
       "Reading...  1.0 MB/s, 27 hour 46 min left"},
      // 100 MB/s for the first 10 s, then 1 MB/s: the speed is the last seconds' own.
      {"a card slowing down",
       {{0, 5000 * MB}, {5000, 4500 * MB}, {10000, 4000 * MB}, {11000, 3999 * MB},
        {12000, 3998 * MB}, {13000, 3997 * MB}, {14000, 3996 * MB}, {15000, 3995 * MB},
        {16000, 3994 * MB}},
       false, "Reading...  1.0 MB/s, 1 hour 6 min left"},
      {"nothing moved", {{0, 50 * MB}, {3000, 50 * MB}}, false, "Reading...  0.0 MB/s, -- left"},
      {"verification", {{1000, 100 * MB}, {2000, 90 * MB}}, true,
       "Reading...  10.0 MB/s, 9 sec left (verifying each block)"},
      {"the clock wrapped", {{0xFFFFFC17u, 100 * MB}, {1000, 80 * MB}}, false,
       "Reading...  10.0 MB/s, 8 sec left"},
  };
  SetLanguage(Language::English);
  for (const auto& c : cases) {
    TransferRate rate;
    for (const Sample& s : c.samples) rate.Add(s.ms, s.remaining);
    EXPECT_EQ(ProgressStatusText("Reading...", rate, c.samples.back().remaining, c.verify), c.text)
        << c.name;
  }
}

TEST(ProgressStatusText, JapaneseKeepsTheStatusTextAndSaysTheRestInJapanese) {
  TransferRate rate;
  rate.Add(0, 200000000);
  rate.Add(1000, 100000000);
  SetLanguage(Language::Japanese);
  const std::string text = ProgressStatusText("Writing...", rate, 100000000, true);
  SetLanguage(Language::English);
  EXPECT_EQ(text, "Writing...  100.0 MB/s、残り1秒 (各ブロックを検証中)");
}

}  // namespace
}  // namespace orvane
