// Risk: a command naming several cards read into the wrong cards or images (a Windows
// drive letter taken for the disk, a second card dropped), a card's job started with an
// option of the command lost on the way (a --no-verify or --size that one card does not
// get), a job that crashed or ended without its result counted as a success, and the
// display's lines cut inside a character or past the terminal's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/card_job_arguments.h"
#include "cli/card_job_state.h"
#include "cli/card_jobs_view.h"
#include "cli/cli_options.h"
#include "resources/strings/string_table.h"
#include "tests/cli/command_line_test_support.h"

namespace orvane::cli {
namespace {

using SeveralCards = InEnglish;

TEST_F(SeveralCards, OperandsNameEachCardAndItsImage) {
  struct Case {
    Args args;
    std::vector<CardTarget> cards;  // empty: one card, in disk and image
    std::string disk, image;
  };
  const Case cases[] = {
      {{"restore", "a.img", "1", "/dev/sdc", "4"}, {{"1", ""}, {"/dev/sdc", ""}, {"4", ""}}, "", "a.img"},
      {{"restore", "a.img", "2"}, {}, "2", "a.img"},
      {{"backup", "1:a.img", "/dev/sdc:b.img"}, {{"1", "a.img"}, {"/dev/sdc", "b.img"}}, "", ""},
      // Split at the first colon: the drive letter and a colon in a name stay the image's.
      {{"backup", "2:C:\\cards\\a.img", "3:b:c.img"}, {{"2", "C:\\cards\\a.img"}, {"3", "b:c.img"}},
       "", ""},
      // One DISK:IMAGE is one card, as DISK IMAGE is; the two-word form keeps its colons.
      {{"backup", "2:a.img"}, {}, "2", "a.img"},
      {{"backup", "2", "x:y.img"}, {}, "2", "x:y.img"},
      // A device path may hold colons of its own.
      {{"backup", "/dev/disk/by-id/usb-R-0:0", "a.img"}, {}, "/dev/disk/by-id/usb-R-0:0", "a.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Line(c.args));
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, &o, &error)) << error;
    EXPECT_EQ(o.cards, c.cards);
    EXPECT_EQ(o.disk, c.disk);
    EXPECT_EQ(o.image, c.image);
  }
}

TEST_F(SeveralCards, OperandsOfNoUsableShapeAreAUsageError) {
  const Args cases[] = {
      {"backup", "1:a.img", "2"},         // a card without its image
      {"backup", "1:a.img", "b.img", "3:c.img"},
      // A disk is a number or a device path. (Two words of any shape are DISK IMAGE, which
      // the disk's lookup refuses.)
      {"backup", "sdb:a.img", "sdc:b.img", "sdd:c.img"},
      {"backup", "1:", "2:b.img", "3:c.img"},
      {"restore", "a.img"},
      {"verify", "a.img", "1", "2"},      // a verification takes one card
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(Line(args));
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &o, &error));
    EXPECT_NE(error.find("usage"), std::string::npos) << error;
  }
}

// Every option of the command reaches each card's job: the job's own command line, read by
// the same parser, gives back the command's choices for that one card.
TEST_F(SeveralCards, EachJobGetsEveryOptionOfTheCommand) {
  const Args cases[] = {
      {"restore", "a b.img", "1", "2"},
      {"restore", "a.img", "1", "2", "--no-verify", "--card", "cfast", "-a", "--internal-ok"},
      {"--simulate", "dir", "--include-loop", "restore", "a.img", "1", "2", "-s", "4G"},
      {"backup", "1:a.img", "2:-b.img", "--compress", "--size", "512K", "--card=cfast"},
      {"backup", "1:a.img", "2:b.img", "-q", "--json", "--yes", "--dry-run"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(Line(args));
    Options command;
    std::string error;
    ASSERT_TRUE(ParseOptions(args, &command, &error)) << error;
    ASSERT_GE(command.cards.size(), 2u);
    for (JobPass pass : {JobPass::Check, JobPass::Run}) {
      const CardTarget& card = command.cards[1];
      Options job;
      // Every job ends with the command that started it.
      std::vector<std::string> job_args = CardJobArguments(command, card, pass);
      ASSERT_TRUE(TakeCardJobWord(&job_args));
      ASSERT_TRUE(ParseOptions(job_args, &job, &error)) << error;
      EXPECT_TRUE(job.cards.empty());
      EXPECT_EQ(job.subcommand, command.subcommand);
      EXPECT_EQ(job.disk, card.disk);
      EXPECT_EQ(job.image, command.subcommand == Subcommand::Backup ? card.image : command.image);
      EXPECT_EQ(job.card_kind, command.card_kind);
      EXPECT_EQ(job.startup_mode, command.startup_mode);
      EXPECT_EQ(job.startup_size, command.startup_size);
      EXPECT_EQ(job.compress, command.compress);
      EXPECT_EQ(job.verify, command.verify);
      EXPECT_EQ(job.internal_ok, command.internal_ok);
      EXPECT_EQ(job.simulate_dir, command.simulate_dir);
      EXPECT_EQ(job.include_loop, command.include_loop);
      // The parent asked (or refused) for all; it follows the job through JSON.
      EXPECT_TRUE(job.yes);
      EXPECT_EQ(job.progress, ProgressMode::Json);
      EXPECT_EQ(job.dry_run, pass == JobPass::Check);
    }
  }
}

TEST_F(SeveralCards, AJobSucceedsOnlyWhenItsResultAndItsExitSayIt) {
  struct Case {
    const char* result;  // the job's last line, or nullptr
    int exit_code;
    const char* status;
    int final_code;
  };
  const Case cases[] = {
      {R"({"type":"result","status":"success","exit_code":0})", 0, "success", 0},
      {R"({"type":"result","status":"failed","exit_code":1,"message":"m"})", 1, "failed", 1},
      // Told success, then crashed (a signal): not a success.
      {R"({"type":"result","status":"success","exit_code":0})", 139, "failed", 139},
      // Ended well without a word of its result: not a success either.
      {nullptr, 0, "failed", 1},
      {nullptr, 130, "interrupted", 130},
      {"Segmentation fault", 139, "failed", 139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result ? c.result : "(no result)");
    CardJobState card;
    nlohmann::json object;
    if (c.result) TakeJobObject(c.result, &card, &object);
    EndJob(c.exit_code, &card);
    EXPECT_TRUE(card.ended);
    EXPECT_EQ(card.status, c.status);
    EXPECT_EQ(card.exit_code, c.final_code);
    if (card.status != "success") EXPECT_FALSE(card.message.empty());
  }
}

TEST_F(SeveralCards, ACardsLineShowsItsProgressThenItsResult) {
  CardJobState card;
  card.label = "disk 2 (/dev/sdb)";
  card.running = true;
  EXPECT_EQ(CardLine(card), "disk 2 (/dev/sdb)  starting");
  nlohmann::json object;
  ASSERT_TRUE(TakeJobObject(
      R"({"type":"progress","phase":"write","bytes_done":25000000,"bytes_total":100000000,"bytes_per_second":38100000})",
      &card, &object));
  const std::string line = CardLine(card);
  EXPECT_NE(line.find(" 25%"), std::string::npos) << line;
  EXPECT_NE(line.find("Writing..."), std::string::npos) << line;
  EXPECT_NE(line.find("38.1 MB/s"), std::string::npos) << line;
  ASSERT_TRUE(TakeJobObject(
      R"({"type":"result","status":"failed","exit_code":1,"elapsed_ms":2000,"message":"Failed to recovery the data.\nwhy"})",
      &card, &object));
  EndJob(1, &card);
  EXPECT_EQ(CardLine(card), "disk 2 (/dev/sdb)  failed  2 sec: Failed to recovery the data.");
}

TEST_F(SeveralCards, LinesAreCutToTheTerminalsColumnsBetweenCharacters) {
  EXPECT_EQ(FitToColumns("abcdef", 4), "abcd");
  EXPECT_EQ(FitToColumns("abc", 10), "abc");
  // Wide characters take two columns and are never cut in half.
  EXPECT_EQ(FitToColumns("ab\xE6\x9B\xB8\xE3\x81\x8D", 5), "ab\xE6\x9B\xB8");
  EXPECT_EQ(FitToColumns("ab\xE6\x9B\xB8\xE3\x81\x8D", 6), "ab\xE6\x9B\xB8\xE3\x81\x8D");
  EXPECT_EQ(FitToColumns("a\xC3\xA9z", 2), "a\xC3\xA9");
}

}  // namespace
}  // namespace orvane::cli
