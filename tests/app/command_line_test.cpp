// Risk: the start-up argument copies the wrong amount of a card (a misread MODE=/SIZE=, a
// flag taken for the argument, an overlong argument overrunning its buffer); --help or
// --version opens the window (or asks for rights) instead of answering, a mistyped option
// runs the window as if it were not there, or an argument the window takes is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/command_line_answer.h"
#include "app/program_options.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {
namespace {

// One argument list and the request it must give. The mode and size columns count only where set
// is true; the other rows carry zeros as fillers.
struct GrammarCase {
  std::vector<std::string> args;
  bool set;
  uint32_t mode;
  uint64_t size;
};

TEST(StartArgumentGrammar, EachArgumentListGivesItsModeAndSize) {
  // Sizes are parsed as signed 64-bit numbers but held unsigned, so -512 is expected as 2^64 -
  // 512.
  const uint64_t kMinus512 = static_cast<uint64_t>(int64_t{-512});
  const uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t kMin = static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
  // The rows fix these rules. Keywords are case-sensitive and may start anywhere in the argument,
  // but MODE=ALL must also end it: SIZE=4096MODE=ALL selects all, while MODE=ALLSIZE=4096 gives
  // nothing. A size skips leading blanks, takes one sign, stops at the first character that is no
  // digit, reads as 0 without digits and is clamped to the signed 64-bit range. Of two SIZE= parts
  // the first counts.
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
    // Arguments that start with - or / are passed over, and only the first remaining one is
    // examined. That is why "a" or an empty string hides a SIZE=512 behind it.
    const StartupRequest request = ExamineStartArgument(FirstNonFlagArgument(c.args));
    EXPECT_EQ(request.set, c.set);
    if (c.set) {
      EXPECT_EQ(request.mode, c.mode);
      EXPECT_EQ(request.size, c.size);
    }
  }
}

TEST(StartArgumentGrammar, OverlongArgumentIsCutTo259Characters) {
  // The 300 leading characters already exceed the limit of 259, so MODE=ALL is cut off completely
  // and nothing is recognised.
  const std::string mode_late = std::string(300, 'x') + "MODE=ALL";
  EXPECT_EQ(FirstNonFlagArgument({mode_late}).size(), kStartArgumentMax);
  EXPECT_FALSE(ExamineStartArgument(FirstNonFlagArgument({mode_late})).set);

  // The cut may fall inside the number: only the digits that remain count.
  const std::string size_cut = std::string(250, 'x') + "SIZE=123456789";
  // 250 filler characters and the 5 of SIZE= make 255, which leaves room for 4 of the 9 digits:
  // 1234.
  const StartupRequest request = ExamineStartArgument(FirstNonFlagArgument({size_cut}));
  EXPECT_TRUE(request.set);
  EXPECT_EQ(request.size, 1234u);
}

// ApplyStartArgument works on shared state: it reads StartArgument and writes StartupMode and
// StartupSize. The reset at both ends keeps values from leaking between this test and its
// neighbours.
TEST(StartArgumentGrammar, UnrecognisedArgumentLeavesEarlierModeAlone) {
  ResetTransferState();
  StartArgument = "MODE=ALL";
  ApplyStartArgument();
  EXPECT_EQ(StartupMode.load(), StartupModeAll);
  // Lower case is not recognised, so the mode set by the first call must survive the second.
  StartArgument = "MODE=all";
  ApplyStartArgument();
  EXPECT_EQ(StartupMode.load(), StartupModeAll);
  EXPECT_EQ(StartupSize.load(), 0u);
  ResetTransferState();
}

TEST(ProgramOptions, OwnOptionsAreTakenOffBeforeTheStartArgumentIsChosen) {
  // Written as two words, --simulate consumes the next argument as its folder, so "cards" must be
  // gone from the list that remains.
  const ProgramOptions with_folder = SplitProgramOptions({"--simulate", "cards", "SIZE=512"});
  EXPECT_EQ(with_folder.simulate_folder, "cards");
  // The folder must not become the start-up argument.
  EXPECT_EQ(FirstNonFlagArgument(with_folder.arguments), "SIZE=512");

  const ProgramOptions joined = SplitProgramOptions({"--simulate=dir", "MODE=ALL"});
  EXPECT_EQ(joined.simulate_folder, "dir");
  EXPECT_EQ(FirstNonFlagArgument(joined.arguments), "MODE=ALL");

  EXPECT_TRUE(SplitProgramOptions({"--demo"}).demo);
  // A missing folder, an empty folder and the combination with --demo are each reported through
  // error.
  EXPECT_FALSE(SplitProgramOptions({"--simulate"}).error.empty());
  EXPECT_FALSE(SplitProgramOptions({"--simulate="}).error.empty());
  EXPECT_FALSE(SplitProgramOptions({"--demo", "--simulate", "x"}).error.empty());
}

// One command line and the answer it must get. Where answered is false the window would run, and
// the exit code and stream columns are not compared.
struct AnswerCase {
  std::vector<std::string> args;
  bool answered;
  int exit_code;
  bool to_error_stream;
  const char* contains;  // a part of the text; nullptr when nothing is answered
};

TEST(CommandLineAnswer, HelpVersionAndUnknownOptionsAreAnsweredAndEverythingElseRuns) {
  // The expected texts are English, so the language is fixed here and put back after the loop.
  SetLanguage(Language::English);
  const char* kUsage = "Usage: orvane [--demo | --simulate DIR] [--include-loop]";
  // The table keeps a pointer into this string, so it has to live as long as the table does.
  const std::string version_line = ProgramVersionLine();
  // An unknown option wins over --help, and --help wins over --version, wherever they stand. A
  // leading dash makes an unknown option, even a lone "-", but /x and absolute paths are left for
  // the window.
  const AnswerCase cases[] = {
      {{"--help"}, true, 0, false, kUsage},
      {{"--help"}, true, 0, false, "--version            print the version and exit"},
      {{"MODE=ALL", "--help"}, true, 0, false, kUsage},
      {{"--version"}, true, 0, false, version_line.c_str()},
      {{"--version", "--help"}, true, 0, false, kUsage},
      {{"--bogus"}, true, kExitUsage, true, "orvane: unknown option --bogus\nUsage: orvane"},
      {{"-x", "MODE=ALL"}, true, kExitUsage, true, "unknown option -x\n"},
      {{"-SIZE=512"}, true, kExitUsage, true, "unknown option -SIZE=512\n"},
      {{"-"}, true, kExitUsage, true, "unknown option -\n"},
      {{"--help", "--helpme"}, true, kExitUsage, true, "unknown option --helpme\n"},
      {{"--version", "-v"}, true, kExitUsage, true, "unknown option -v\n"},
      // What the window takes runs it, as before.
      {{}, false, 0, false, nullptr},
      {{"MODE=ALL"}, false, 0, false, nullptr},
      {{"SIZE=1048576"}, false, 0, false, nullptr},
      {{"SIZE=512bytes"}, false, 0, false, nullptr},
      {{"card.bin"}, false, 0, false, nullptr},
      {{"/home/tech/images/card.bin"}, false, 0, false, nullptr},
      {{"/x", "SIZE=512"}, false, 0, false, nullptr},
      {{"--demo", "MODE=ALL"}, false, 0, false, nullptr},
      {{"--simulate", "cards", "SIZE=512"}, false, 0, false, nullptr},
      {{"--simulate", "-cards-"}, false, 0, false, nullptr},  // the folder, not an option
      {{"--include-loop", "--qt-platform=xcb", "--xdg-runtime-dir=/run/user/1000"},
       false,
       0,
       false,
       nullptr},
  };
  for (const AnswerCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const CommandLineAnswer answer = AnswerCommandLine(c.args);
    EXPECT_EQ(answer.answered, c.answered);
    // These rows have no text to look for: contains is null and must not reach find below.
    if (!c.answered) {
      EXPECT_TRUE(answer.text.empty());
      continue;
    }
    EXPECT_EQ(answer.exit_code, c.exit_code);
    EXPECT_EQ(answer.to_error_stream, c.to_error_stream);
    EXPECT_NE(answer.text.find(c.contains), std::string::npos) << answer.text;
    EXPECT_EQ(answer.text.back(), '\n');
  }
  SetLanguage(UserInterfaceLanguage());
}

TEST(CommandLineAnswer, VersionLineNamesTheProgramAndItsVersionOnly) {
  const std::string line = ProgramVersionLine();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(line.rfind("orvane ", 0), 0u) << line;
  // Something must stand between the name and the line end. Stopping here on failure also keeps
  // size() - 1 below from wrapping on an empty line.
  ASSERT_GT(line.size(), std::string("orvane \n").size());
  // The first line break must be the last character, which rules out a second line.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  EXPECT_NE(line.find_first_of("0123456789"), std::string::npos) << line;
}

TEST(CommandLineAnswer, HelpAndUsageFollowTheUserInterfaceLanguage) {
  SetLanguage(Language::Japanese);
  const CommandLineAnswer help = AnswerCommandLine({"--help"});
  const CommandLineAnswer wrong = AnswerCommandLine({"--bogus"});
  // Both answers already hold their text, so the language can be restored before the checks.
  SetLanguage(UserInterfaceLanguage());
  EXPECT_EQ(help.text.rfind("使い方: orvane", 0), 0u) << help.text;
  EXPECT_NE(help.text.find("--version            バージョンを表示して終了します"),
            std::string::npos);
  EXPECT_EQ(wrong.text.rfind("orvane: 不明なオプション --bogus\n使い方: orvane", 0), 0u)
      << wrong.text;
}

// The start-up argument is chosen after the answer's options are taken off: an option of the
// window never becomes it, and MODE=ALL / SIZE= keep their meaning.
TEST(CommandLineAnswer, ArgumentsThatRunTheWindowKeepTheirStartArgument) {
  // Each list must pass AnswerCommandLine unanswered and then yield this start-up argument. With
  // card.bin first, the SIZE=512 after it is not used; with options alone the result is empty.
  const struct {
    std::vector<std::string> args;
    const char* start_argument;
  } cases[] = {
      {{"--demo", "MODE=ALL"}, "MODE=ALL"},
      {{"/x", "SIZE=512"}, "SIZE=512"},
      {{"card.bin", "SIZE=512"}, "card.bin"},
      {{"--include-loop"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start_argument);
    // The split is checked only for lists that would really run the window; an answered one stops
    // the test.
    ASSERT_FALSE(AnswerCommandLine(c.args).answered);
    EXPECT_EQ(FirstNonFlagArgument(SplitProgramOptions(c.args).arguments), c.start_argument);
  }
}

}  // namespace
}  // namespace orvane
