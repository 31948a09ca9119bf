// Risk: a job started with other arguments than it was given (blanks, quotes, backslashes,
// empty words, non-ASCII), its two streams lost or mixed, its exit code misread, or an
// interrupt that never reaches it or cannot be repeated to make it quit.
#include "cli/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/partial_image.h"
#include "resources/strings/string_table.h"
#include "tests/support/simulated_cards.h"

namespace orvane::cli {
namespace {

using namespace std::chrono_literals;

// A started child whose two streams are read to their end by a thread each, as the program
// that runs several jobs reads them.
class RunningChild {
 public:
  RunningChild(const std::string& program, const std::vector<std::string>& args) {
    const Status s = ChildProcess::Start(program, args, &child_);
    EXPECT_TRUE(s.ok()) << s.message();
    if (!child_) return;
    output_reader_ = std::thread([this] { ReadAll(ChildStream::Output, &output_); });
    error_reader_ = std::thread([this] { ReadAll(ChildStream::Error, &error_); });
  }
  // A child a failed check left running is ended, never one that was waited for.
  ~RunningChild() {
    if (child_ && !finished_) child_->Kill();
    Finish();
  }

  bool started() const { return child_ != nullptr; }
  ChildProcess& child() { return *child_; }

  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::string error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

  // Whether standard error comes to hold `text` within a minute.
  bool WaitForError(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (error().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // The exit code, once both streams have ended.
  int Finish() {
    if (output_reader_.joinable()) output_reader_.join();
    if (error_reader_.joinable()) error_reader_.join();
    finished_ = true;
    return child_ ? child_->Wait() : -1;
  }

 private:
  void ReadAll(ChildStream stream, std::string* text) {
    char buffer[4096];
    for (;;) {
      const long n = child_->Read(stream, buffer, sizeof(buffer));
      if (n < 0) ADD_FAILURE() << "reading a stream of the child failed";
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      text->append(buffer, static_cast<size_t>(n));
    }
  }

  std::unique_ptr<ChildProcess> child_;
  std::mutex mutex_;
  std::string output_, error_;
  std::thread output_reader_, error_reader_;
  bool finished_ = false;
};

struct StreamCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* on_output;  // expected within standard output; nullptr: nothing at all there
  const char* on_error;   // the same for standard error
};

class ChildStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ChildStreams, EachStreamAndTheExitCodeComeBackApart) {
  const StreamCase& c = GetParam();
  RunningChild run(ORVANE_CLI_PROGRAM, c.args);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), c.exit_code) << run.error();
  if (c.on_output) EXPECT_NE(run.output().find(c.on_output), std::string::npos) << run.output();
  else EXPECT_EQ(run.output(), "");
  if (c.on_error) EXPECT_NE(run.error().find(c.on_error), std::string::npos) << run.error();
  else EXPECT_EQ(run.error(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildStreams,
    ::testing::Values(StreamCase{"VersionOnOutput", {"--version"}, 0, "orvane-cli ", nullptr},
                      StreamCase{"UsageErrorOnError", {"backup"}, 2, nullptr, "backup"}),
    [](const auto& info) { return std::string(info.param.name); });

// The word comes back quoted in the child's "unknown command" message only when it reached
// the child whole and unchanged; a word split in two would be a usage error instead.
struct ArgumentCase {
  const char* name;
  std::string word;
};

class ChildArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ChildArguments, ArgumentReachesTheChildExactly) {
  const std::string& word = GetParam().word;
  RunningChild run(ORVANE_CLI_PROGRAM, {"help", word});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 2) << run.error();
  EXPECT_NE(run.error().find("'" + word + "'"), std::string::npos) << run.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildArguments,
    ::testing::Values(ArgumentCase{"Empty", ""}, ArgumentCase{"Blanks", "two  words\tand tab"},
                      ArgumentCase{"Quotes", "say \"hi\" \"\""},
                      ArgumentCase{"TrailingBackslash", "C:\\dir\\"},
                      ArgumentCase{"TrailingBackslashesWithBlank", "C:\\my dir\\\\"},
                      ArgumentCase{"BackslashesBeforeQuote", "a\\\\\"b\\\"c"},
                      ArgumentCase{"BackslashesAlone", "\\\\server\\share"},
                      ArgumentCase{"NonAscii", "カード ü"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, ThisProgramIsAFullPathThatStarts) {
  std::string self;
  const Status s = ThisProgram(&self);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(std::filesystem::path(self).is_absolute()) << self;
  RunningChild run(self, {"--gtest_list_tests", "--gtest_filter=ChildProcess.*"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_NE(run.output().find("ThisProgramIsAFullPathThatStarts"), std::string::npos)
      << run.output();
}

TEST(ChildProcess, MissingProgramIsRefused) {
  std::unique_ptr<ChildProcess> child;
  const auto missing = std::filesystem::temp_directory_path() / "orvane-no-such-program";
  EXPECT_FALSE(ChildProcess::Start(missing.string(), {"--version"}, &child).ok());
  EXPECT_EQ(child, nullptr);
}

// A backup held by a card that stops answering: one interrupt cancels it once the card
// answers again; a second quits without waiting for the card. Either way the child ends
// as interrupted and leaves no image behind.
struct InterruptCase {
  const char* name;
  int interrupts;
  bool release_card;
  int expected_text;  // the child's last word
};

class ChildInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(ChildInterrupt, InterruptReachesTheChildAndStopsItsJob) {
  // Wine puts its own folders into every process's environment. Its consoles deliver no
  // control event to one process group, so Ctrl-Break cannot reach a job there.
  if (std::getenv("WINEDATADIR")) GTEST_SKIP() << "Wine sends no Ctrl-Break to a process group";
  const InterruptCase& c = GetParam();
  constexpr uint64_t kMiB = 1 << 20;
  testing::SimulatedCards cards(
      testing::CardManifest(32 * kMiB, "fault disk=1 stall-read-at=" + std::to_string(20 * kMiB)));
  const std::string image = cards.Path("backup.img");
  RunningChild run(ORVANE_CLI_PROGRAM,
                   {"--simulate", cards.folder(), "backup", "1", image, "--all"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(cards.WaitForStall("stalled-disk-1")) << run.error();

  run.child().Interrupt();
  ASSERT_TRUE(run.WaitForError(LoadText(IDS_CANCELLING_WAIT_FOR_CARD)))
      << "the interrupt did not reach the child: " << run.error();
  if (c.interrupts > 1) run.child().Interrupt();
  if (c.release_card) cards.ReleaseStall("stalled-disk-1");

  EXPECT_EQ(run.Finish(), 130) << run.error();
  EXPECT_NE(run.error().find(LoadText(c.expected_text)), std::string::npos) << run.error();
  EXPECT_FALSE(std::filesystem::exists(image)) << image;
  EXPECT_FALSE(std::filesystem::exists(PartialImagePath(image))) << image;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildInterrupt,
    ::testing::Values(InterruptCase{"OnceCancelsWhenTheCardAnswers", 1, true,
                                    IDS_INTERRUPTED_CANCELLED},
                      InterruptCase{"TwiceQuitsWithoutWaiting", 2, false,
                                    IDS_QUIT_WITHOUT_WAITING}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::cli
