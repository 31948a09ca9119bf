// Risk: orvane-cli reading a command line into the wrong command, disk, image or plan (a
// size off by a factor of 1000/1024, an overflowed size, --all and --size both taken), a
// usage error that does not say what is wrong or suggests the wrong word, and help that
// leaves out an option the parser accepts or runs past 80 columns.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "cli/byte_count.h"
#include "cli/cli_help.h"
#include "cli/cli_options.h"
#include "cli/command_line.h"
#include "cli/did_you_mean.h"
#include "resources/strings/string_table.h"

namespace orvane::cli {
namespace {

using Args = std::vector<std::string>;

// Runs the test body in English, whatever the machine's language.
class CliOptions : public ::testing::Test {
 protected:
  // CurrentLanguage() has to be read before SetLanguage changes it; in the other order TearDown
  // would put back English instead of the language the test found.
  void SetUp() override {
    saved_ = CurrentLanguage();
    SetLanguage(Language::English);
  }
  void TearDown() override { SetLanguage(saved_); }
  Language saved_ = Language::English;
};

// Joins the words for SCOPED_TRACE, so a failure names its row. Words are neither quoted nor
// escaped: an empty list gives an empty trace, and a word with a blank looks like two.
std::string Line(const Args& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  return line;
}

TEST_F(CliOptions, CommandLinesFillTheirFields) {
  // Disk and image are named by role, not by position: backup takes the disk first, restore and
  // verify the image first, so "restore a.img /dev/sdb" must still put /dev/sdb into disk. A
  // startup_size other than 0 goes only with StartupModeSize.
  struct Case {
    Args args;
    Subcommand subcommand;
    std::string disk, image;
    uint8_t card_kind;
    uint32_t startup_mode;
    uint64_t startup_size;
  };
  // The size rows differ in unit as well as in spelling: "-s 4G" is 4 * 2^30 = 4294967296 bytes,
  // "-s4GB" is 4000000000, and "--size=512K" is 524288. The value may follow as its own word, be
  // joined to the short name, or come after "=".
  const Case cases[] = {
      {{"backup", "1", "a.img"}, Subcommand::Backup, "1", "a.img", CardKindSd, StartupModeDefault, 0},
      {{"restore", "a.img", "/dev/sdb"}, Subcommand::Restore, "/dev/sdb", "a.img", CardKindSd,
       StartupModeDefault, 0},
      {{"verify", "a.img", "2", "--card", "cfast", "-a"}, Subcommand::Verify, "2", "a.img",
       CardKindCFast, StartupModeAll, 0},
      {{"backup", "1", "a.img", "-s", "4G"}, Subcommand::Backup, "1", "a.img", CardKindSd,
       StartupModeSize, 4ull << 30},
      {{"backup", "1", "a.img", "-s4GB"}, Subcommand::Backup, "1", "a.img", CardKindSd,
       StartupModeSize, 4000000000ull},
      {{"backup", "1", "a.img", "--size=512K", "--card=cfast"}, Subcommand::Backup, "1", "a.img",
       CardKindCFast, StartupModeSize, 512 * 1024},
      // Given twice, the last value counts.
      {{"backup", "1", "a.img", "--card", "cfast", "--card", "sd"}, Subcommand::Backup, "1",
       "a.img", CardKindSd, StartupModeDefault, 0},
      // "--" ends the options: an image whose name starts with a dash.
      {{"backup", "1", "--", "-a.img"}, Subcommand::Backup, "1", "-a.img", CardKindSd,
       StartupModeDefault, 0},
      // A command's options before the command's name count as after it.
      {{"--card", "cfast", "-a", "--simulate", "d", "verify", "a.img", "2"}, Subcommand::Verify,
       "2", "a.img", CardKindCFast, StartupModeAll, 0},
      {{"info", "3"}, Subcommand::Info, "3", "", CardKindSd, StartupModeDefault, 0},
      {{"list"}, Subcommand::List, "", "", CardKindSd, StartupModeDefault, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Line(c.args));
    // A fresh Options for each row, so the fields a command line leaves out show the defaults and
    // not what an earlier row set.
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, &o, &error)) << error;
    EXPECT_EQ(o.subcommand, c.subcommand);
    EXPECT_EQ(o.disk, c.disk);
    EXPECT_EQ(o.image, c.image);
    EXPECT_EQ(o.card_kind, c.card_kind);
    EXPECT_EQ(o.startup_mode, c.startup_mode);
    EXPECT_EQ(o.startup_size, c.startup_size);
  }
}

TEST_F(CliOptions, FlagsShortLongAndGlobalOnesAnywhere) {
  Options o;
  std::string error;
  // "-cqyn" packs four short flags into one word: compress, quiet, yes and dry run. The options
  // around it stand before the command, after its operands, and with a value of their own.
  ASSERT_TRUE(ParseOptions({"--include-loop", "backup", "1", "a.zip", "-cqyn", "--no-verify",
                            "--simulate", "/tmp/sim"},
                           &o, &error))
      << error;
  EXPECT_TRUE(o.compress && o.quiet && o.yes && o.dry_run && o.include_loop);
  EXPECT_FALSE(o.verify);
  EXPECT_EQ(o.simulate_dir, "/tmp/sim");
  EXPECT_EQ(o.progress, ProgressMode::Auto);

  // The same Options object is parsed into again on purpose. The first command line left yes and
  // compress true and verify false, so these checks hold only if ParseOptions resets every one of
  // them before it reads the new words.
  ASSERT_TRUE(ParseOptions({"restore", "a.img", "2", "--internal-ok", "--json"}, &o, &error));
  EXPECT_TRUE(o.internal_ok && o.json && o.verify && !o.yes && !o.compress);
  EXPECT_EQ(o.progress, ProgressMode::Json) << "a transfer's --json is --progress json";

  // The link runs one way: --json on a transfer also selects JSON progress, but --progress json
  // leaves json false, although the call before had set it.
  ASSERT_TRUE(ParseOptions({"verify", "a.img", "2", "--progress", "json"}, &o, &error));
  EXPECT_EQ(o.progress, ProgressMode::Json);
  EXPECT_FALSE(o.json);

  // info is no transfer, so its --json asks for a JSON answer only and the progress mode stays
  // Auto.
  ASSERT_TRUE(ParseOptions({"info", "a.img", "--json"}, &o, &error));
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.progress, ProgressMode::Auto);
}

TEST_F(CliOptions, HelpAndVersionWinAndNameTheirTopic) {
  // A request for help beats errors elsewhere on the line: the row with "-h" also holds an unknown
  // option and the excluded pair --all and --size, yet it must parse. "help help" leads to the
  // general help, so its topic is empty.
  const struct {
    Args args;
    Subcommand subcommand;
    std::string topic;
  } cases[] = {
      {{"--help"}, Subcommand::Help, ""},
      {{"-h"}, Subcommand::Help, ""},
      {{"help"}, Subcommand::Help, ""},
      {{"help", "restore"}, Subcommand::Help, "restore"},
      {{"help", "help"}, Subcommand::Help, ""},
      {{"backup", "--help"}, Subcommand::Help, "backup"},
      {{"verify", "-h", "--bogus", "--all", "--size", "1"}, Subcommand::Help, "verify"},
      {{"--version"}, Subcommand::Version, ""},
      {{"-V", "list"}, Subcommand::Version, "list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Line(c.args));
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, &o, &error)) << error;
    EXPECT_EQ(o.subcommand, c.subcommand);
    EXPECT_EQ(o.help_topic, c.topic);
  }
}

TEST_F(CliOptions, UsageErrorsSayWhatIsWrongAndSuggestTheNearestWord) {
  // `says` need only occur somewhere in the message, so a row can pin down the part that matters
  // and leave the wording around it free. `topic` is compared whole; it is empty when no valid
  // command was recognised, and also for the help command itself.
  const struct {
    Args args;
    std::string says;
    std::string topic;  // where the help pointer leads
  } cases[] = {
      {{}, "no command given", ""},
      {{"bakup", "1", "a.img"}, "unknown command 'bakup'; did you mean 'backup'?", ""},
      {{"help", "restroe"}, "unknown command 'restroe'; did you mean 'restore'?", ""},
      {{"frobnicate"}, "unknown command 'frobnicate'", ""},
      // A word before the command is never taken for one of its operands.
      {{"--simulate", "d", "1", "backup", "a.img"}, "unknown command '1'", "backup"},
      {{"a.img", "restore", "2"}, "unknown command 'a.img'", "restore"},
      {{"backup", "1", "a.img", "--compres"}, "did you mean '--compress'?", "backup"},
      {{"backup", "1", "a.img", "--szie", "1M"}, "did you mean '--size'?", "backup"},
      {{"list", "--jsno"}, "'--jsno' is not an option of list; did you mean '--json'?", "list"},
      // The word for what --no-verify turns off is never answered with --no-verify as if
      // it were the same thing.
      {{"backup", "1", "a.img", "--verfy"},
       "'--verfy' is not an option of backup; that is on by default, and --no-verify turns it "
       "off",
       "backup"},
      {{"verify", "a.img", "1", "--verfy"}, "'--verfy' is not an option of verify", "verify"},
      {{"restore", "a.img", "2", "--compress"}, "--compress does not apply to restore", "restore"},
      {{"verify", "a.img", "2", "-y"}, "-y does not apply to verify", "verify"},
      {{"backup", "1"}, "does not fit the usage: orvane-cli backup DISK IMAGE | DISK:IMAGE... [OPTIONS]", "backup"},
      {{"list", "1"}, "does not fit the usage: orvane-cli list [--json]", "list"},
      {{"help", "backup", "restore"}, "does not fit the usage: orvane-cli help [COMMAND]", ""},
      {{"backup", "1", "a", "--all", "--size", "512"}, "--all and --size exclude each other",
       "backup"},
      {{"backup", "1", "a", "--size"}, "--size needs a value", "backup"},
      {{"backup", "1", "a", "--card"}, "--card needs a value", "backup"},
      {{"backup", "1", "a", "--card", "cf"}, "--card takes sd|cfast, not 'cf'", "backup"},
      {{"verify", "a", "1", "--progress", "xml"}, "--progress takes auto|json, not 'xml'",
       "verify"},
      {{"backup", "1", "a", "--size", "12k"}, "not '12k'", "backup"},
      {{"backup", "1", "a", "--size", "-512"}, "not '-512'", "backup"},
      {{"backup", "1", "a", "--yes=no"}, "--yes takes no value", "backup"},
      {{"list", "--simulate"}, "--simulate needs a value", "list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Line(c.args));
    Options o;
    std::string error;
    // ParseOptions has to fill in help_topic even when it fails, since the topic is checked after
    // the refusal.
    ASSERT_FALSE(ParseOptions(c.args, &o, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(o.help_topic, c.topic);
  }
}

TEST_F(CliOptions, ErrorPointsToTheCommandsHelp) {
  // The pointer brings its own line end, unlike the error message, which must hold no newline at
  // all.
  EXPECT_EQ(TryHelpLine("backup"), "Try 'orvane-cli backup --help'.\n");
  EXPECT_EQ(TryHelpLine(""), "Try 'orvane-cli --help'.\n");
}

TEST(ByteCount, SuffixesScaleAndOverflowIsRefused) {
  // A bare letter or a KiB-style suffix scales by 1024, a KB-style one by 1000, and case matters.
  // The limits are tried from both sides: 16777215T is 2^64 - 2^40 and fits, 16777216T is 2^64 and
  // does not. 18446744073709551KB stays 615 below the largest value, while one KB more passes it
  // by 385.
  const struct {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"1048576", true, 1048576},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"99999999999999999999999", false, 0},
      {"512K", true, 512ull * 1024},
      {"1M", true, 1ull << 20},
      {"4G", true, 4ull << 30},
      {"2T", true, 2ull << 40},
      {"3KiB", true, 3ull * 1024},
      {"3MiB", true, 3ull << 20},
      {"3GiB", true, 3ull << 30},
      {"3TiB", true, 3ull << 40},
      {"4KB", true, 4000},
      {"4MB", true, 4000000},
      {"4GB", true, 4000000000ull},
      {"4TB", true, 4000000000000ull},
      {"16777215T", true, 16777215ull << 40},
      {"16777216T", false, 0},  // 2^64: one past the largest
      {"18446744073709552KB", false, 0},
      {"18446744073709551KB", true, 18446744073709551000ull},
      {"", false, 0},
      {"K", false, 0},
      {"12k", false, 0},
      {"4gb", false, 0},
      {"4Gb", false, 0},
      {"4 G", false, 0},
      {" 4G", false, 0},
      {"-512", false, 0},
      {"+512", false, 0},
      {"1.5G", false, 0},
      {"4GG", false, 0},
      {"0x200", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A start value that no row expects, so that any write on refusal shows, even a write of 0.
    uint64_t value = 12345;
    EXPECT_EQ(ParseByteCount(c.text, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 12345u) << "a refused count leaves the value alone";
  }
}

TEST(DidYouMean, NearestWordOnlyWhenNearEnough) {
  EXPECT_EQ(EditDistance("--verfy", "--verify"), 1u);
  EXPECT_EQ(EditDistance("--sizr", "--size"), 1u);
  // Plain insert, delete and replace steps would need two edits to turn "zi" into "iz".
  EXPECT_EQ(EditDistance("--szie", "--size"), 1u) << "a swap counts one";
  EXPECT_EQ(EditDistance("", "abc"), 3u);
  const std::vector<std::string> words = {"--all", "--size", "--card", "--quiet"};
  EXPECT_EQ(NearestWord("--sise", words), "--size");
  EXPECT_EQ(NearestWord("--qiuet", words), "--quiet");
  // The closest candidates, --all and --size, are each three edits away from --xyz, while the
  // accepted words above and below are one edit from their match.
  EXPECT_EQ(NearestWord("--xyz", words), "") << "nothing is near";
  EXPECT_EQ(NearestWord("--al", words), "--all");
}

// The width a terminal gives the text: CJK and full-width characters take two columns.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // The lead byte of a UTF-8 character tells its length. This expects well-formed text with i on
    // a lead byte; a continuation byte here would be taken for the start of a two-byte character.
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. For カ (E3 82 AB) the code starts as 3, becomes 0xC2 and ends as 0x30AB.
    uint32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    // The second bound keeps a character cut off at the end of the line from being read past it; i
    // then steps beyond the size and the outer loop ends.
    for (size_t k = 1; k < length && i + k < line.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    }
    // Everything from U+1100, where the Hangul Jamo begin, counts as wide. That is coarse: a
    // narrow character above it, such as the en dash U+2013, also counts two, so such a line
    // measures longer than it shows.
    columns += code >= 0x1100 ? 2 : 1;
    i += length;
  }
  return columns;
}

std::vector<std::string> Topics() {
  // The empty topic stands for the general help. The rest comes from Commands(), so a new command
  // is covered without a change here.
  std::vector<std::string> topics = {""};
  for (const CommandSpec& command : Commands()) topics.push_back(command.name);
  return topics;
}

class HelpInEachLanguage : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    saved_ = CurrentLanguage();
    // Set before the test body runs, so that the option descriptions and the help they are
    // searched in are both made in the same language.
    SetLanguage(GetParam());
  }
  void TearDown() override { SetLanguage(saved_); }
  Language saved_ = Language::English;
};

// Walks the options CLI11 holds, so that an option added to the parser but not to the
// help (or given no text) fails here.
TEST_P(HelpInEachLanguage, EveryOptionTheParserKnowsIsExplained) {
  std::unique_ptr<CLI::App> app = BuildCommandLine();
  // The holder of the options and the help topic are separate arguments because the program's
  // global options are also looked for in the help of each command.
  auto check = [](CLI::App& holder, const std::string& topic) {
    const std::string help = HelpText(topic);
    for (const CLI::Option* option : holder.get_options()) {
      // The front() below needs at least one long name, so this test must come first.
      if (option->get_lnames().empty()) continue;  // the operands
      SCOPED_TRACE("'" + topic + "' " + option->get_name());
      EXPECT_FALSE(option->get_description().empty());
      EXPECT_NE(help.find("--" + option->get_lnames().front()), std::string::npos);
      const std::string& description = option->get_description();
      // Each line of a description is searched for by itself, so the help may indent or lay out
      // the following lines its own way. For "ab\ncd" the pieces are 0 to 2 and 3 to 5. Without
      // std::min the last piece would end at npos, and npos + 1 wraps to 0, which would start the
      // loop over without end.
      for (size_t at = 0, end; at < description.size(); at = end + 1) {
        end = std::min(description.find('\n', at), description.size());
        EXPECT_NE(help.find(description.substr(at, end - at)), std::string::npos);
      }
      for (const std::string& s : option->get_snames()) {
        // A short name must stand directly before a long one, as in "-x, --", so a chance "-x"
        // inside another word does not count.
        EXPECT_NE(help.find("-" + s + ", --"), std::string::npos);
      }
    }
  };
  check(*app, "");
  for (const CommandSpec& command : Commands()) {
    check(*app->get_subcommand(command.name), command.name);
    check(*app, command.name);  // the global options stand in each command's help too
  }
}

TEST_P(HelpInEachLanguage, HelpShowsUsageDefaultsAndExitCodesWithinEightyColumns) {
  for (const std::string& topic : Topics()) {
    SCOPED_TRACE("topic '" + topic + "'");
    const std::string help = HelpText(topic);
    const CommandSpec* command = FindCommand(topic);
    // A topic that names no command, such as the empty one, gives a null pointer here, and the
    // general synopsis is expected instead.
    EXPECT_NE(help.find(command ? command->synopsis : kGlobalSynopsis), std::string::npos);
    EXPECT_NE(help.find(LoadText(IDS_CLI_EXIT_CODES)), std::string::npos);
    size_t start = 0;
    while (start < help.size()) {
      const size_t end = help.find('\n', start);
      const std::string line = help.substr(start, end - start);
      // At most 79 columns pass. The width is counted in columns and not in bytes: 39 katakana
      // take 117 bytes in UTF-8 but only 78 columns.
      EXPECT_LT(Columns(line), 80u) << line;
      // The last line may lack a newline. Then end is npos and end + 1 would wrap to 0 and read
      // the help from the top again, so the size is used to end the loop.
      start = end == std::string::npos ? help.size() : end + 1;
    }
  }
  const std::string overview = HelpText("");
  for (const CommandSpec& command : Commands()) {
    // The blanks on both sides tie the match to an indented entry of the command list, not to the
    // name inside a longer word.
    EXPECT_NE(overview.find(std::string("  ") + command.name + " "), std::string::npos);
  }
  EXPECT_NE(overview.find("orvane-cli help COMMAND"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpInEachLanguage,
                         ::testing::Values(Language::English, Language::Japanese),
                         [](const auto& info) {
                           // GoogleTest needs a different name for each value. A third language
                           // added to the values would also be called "Japanese" here, so it needs
                           // a case of its own.
                           return info.param == Language::English ? "English" : "Japanese";
                         });

// The version is written out, not taken from a shared constant, so this line has to change along
// with the project's version.
TEST(Version, IsTheProjectsVersion) { EXPECT_EQ(VersionLine(), "orvane-cli 1.0.3.0\n"); }

}  // namespace
}  // namespace orvane::cli
