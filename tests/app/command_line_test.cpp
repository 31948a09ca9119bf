// Risk: the start-up argument copies the wrong amount of a card (a misread MODE=/SIZE=, a
// flag taken for the argument, an overlong argument overrunning its buffer).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program_options.h"
#include "engine/transfer_state.h"

namespace orvane {
namespace {

struct GrammarCase {
  std::vector<std::string> args;
  bool set;
  uint32_t mode;
  uint64_t size;
};

TEST(StartArgumentGrammar, EachArgumentListGivesItsModeAndSize) {
  const uint64_t kMinus512 = static_cast<uint64_t>(int64_t{-512});
  const uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t kMin = static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
  const GrammarCase cases[] = {
      {{}, false, 0, 0},
      {{"MODE=ALL"}, true, StartupModeAll, 0},
      {{"xMODE=ALL"}, true, StartupModeAll, 0},
      {{"MODE=all"}, false, 0, 0},
      {{"MODE=ALL2"}, false, 0, 0},
      {{"MODE="}, false, 0, 0},
      {{"MODE=ALLSIZE=4096"}, false, 0, 0},
      {{"SIZE=4096MODE=ALL"}, true, StartupModeAll, 0},
      {{"SIZE=1048576"}, true, StartupModeSize, 1048576},
      {{"SIZE=512bytes"}, true, StartupModeSize, 512},
      {{"SIZE=abc"}, true, StartupModeSize, 0},
      {{"SIZE="}, true, StartupModeSize, 0},
      {{"SIZE=-512"}, true, StartupModeSize, kMinus512},
      {{"SIZE=+512"}, true, StartupModeSize, 512},
      {{"SIZE= \t 512"}, true, StartupModeSize, 512},
      {{"SIZE=- 512"}, true, StartupModeSize, 0},
      {{"SIZE=99999999999999999999"}, true, StartupModeSize, kMax},
      {{"SIZE=9223372036854775807"}, true, StartupModeSize, kMax},
      {{"SIZE=9223372036854775808"}, true, StartupModeSize, kMax},
      {{"SIZE=-9223372036854775808"}, true, StartupModeSize, kMin},
      {{"SIZE=-99999999999999999999"}, true, StartupModeSize, kMin},
      {{"SIZE=512SIZE=1024"}, true, StartupModeSize, 512},
      {{"size=512"}, false, 0, 0},
      {{"/x", "SIZE=512"}, true, StartupModeSize, 512},
      {{"-x", "MODE=ALL"}, true, StartupModeAll, 0},
      {{"a", "SIZE=512"}, false, 0, 0},
      {{"-SIZE=512"}, false, 0, 0},
      {{"/MODE=ALL"}, false, 0, 0},
      {{"", "SIZE=512"}, false, 0, 0},
  };
  for (const GrammarCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const StartupRequest request = ExamineStartArgument(FirstNonFlagArgument(c.args));
    EXPECT_EQ(request.set, c.set);
    if (c.set) {
      EXPECT_EQ(request.mode, c.mode);
      EXPECT_EQ(request.size, c.size);
    }
  }
}

TEST(StartArgumentGrammar, OverlongArgumentIsCutTo259Characters) {
  const std::string mode_late = std::string(300, 'x') + "MODE=ALL";
  EXPECT_EQ(FirstNonFlagArgument({mode_late}).size(), kStartArgumentMax);
  EXPECT_FALSE(ExamineStartArgument(FirstNonFlagArgument({mode_late})).set);

  // The cut may fall inside the number: only the digits that remain count.
  const std::string size_cut = std::string(250, 'x') + "SIZE=123456789";
  const StartupRequest request = ExamineStartArgument(FirstNonFlagArgument({size_cut}));
  EXPECT_TRUE(request.set);
  EXPECT_EQ(request.size, 1234u);
}

TEST(StartArgumentGrammar, UnrecognisedArgumentLeavesEarlierModeAlone) {
  ResetTransferState();
  StartArgument = "MODE=ALL";
  ApplyStartArgument();
  EXPECT_EQ(StartupMode.load(), StartupModeAll);
  StartArgument = "MODE=all";
  ApplyStartArgument();
  EXPECT_EQ(StartupMode.load(), StartupModeAll);
  EXPECT_EQ(StartupSize.load(), 0u);
  ResetTransferState();
}

TEST(ProgramOptions, OwnOptionsAreTakenOffBeforeTheStartArgumentIsChosen) {
  const ProgramOptions with_folder = SplitProgramOptions({"--simulate", "cards", "SIZE=512"});
  EXPECT_EQ(with_folder.simulate_folder, "cards");
  // The folder must not become the start-up argument.
  EXPECT_EQ(FirstNonFlagArgument(with_folder.arguments), "SIZE=512");

  const ProgramOptions joined = SplitProgramOptions({"--simulate=dir", "MODE=ALL"});
  EXPECT_EQ(joined.simulate_folder, "dir");
  EXPECT_EQ(FirstNonFlagArgument(joined.arguments), "MODE=ALL");

  EXPECT_TRUE(SplitProgramOptions({"--demo"}).demo);
  EXPECT_FALSE(SplitProgramOptions({"--simulate"}).error.empty());
  EXPECT_FALSE(SplitProgramOptions({"--simulate="}).error.empty());
  EXPECT_FALSE(SplitProgramOptions({"--demo", "--simulate", "x"}).error.empty());
}

}  // namespace
}  // namespace orvane
