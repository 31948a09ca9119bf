// Risk: the percentage is computed wrongly (or divides by zero on a tiny total), is
// rewritten when it has not changed, a tick of an unknown timer acts, or the final notice
// gives the wrong elapsed time.
#include "commands/progress_text.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "resources/resource_ids.h"
#include "ui/command_support.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

class ProgressTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install(testing::TwoCardManifest(8ull << 20));
  }
};

// The timer of an operation whose counter the test sets itself (no worker runs).
TEST_F(ProgressTest, TicksShowTheDoneShareInWholeThousandsAndOnlyWhenItChanges) {
  struct Tick {
    int timer;
    uint64_t total, counter;
    const char* shown;  // field 1008 after the tick; "-" = left as it was
  };
  const Tick ticks[] = {
      {0, 1019215872, 1019215872, "-"},  // 0 equals the last percentage: nothing written
      {0, 1019215872, 509607936, "50"},
      {0, 1019215872, 509607000, "-"},   // still 50
      {0, 1019215872, 999, "100"},       // below 1000 bytes left already shows 100
      {1, 600, 300, "50"},               // a total below 1000 bytes is counted in bytes
      {1, 999, 998, "0"},
      {1, 999, 1, "99"},
  };
  RunWindow("", [&](HeadlessWindow& w) {
    ActiveCardVolumes.clear();
    for (const Tick& t : ticks) {
      SCOPED_TRACE(::testing::Message() << t.total << " " << t.counter);
      if (t.timer == 0) {
        TransferState = StateBackup;
        DriveSize = t.total;
        BackupRemaining = t.counter;
      } else {
        if (TransferState.load() != StateRecovery) LastPercent = 100;
        TransferState = StateRecovery;
        ImageSize = t.total;
        RecoveryRemaining = t.counter;
      }
      w.SetTimer(t.timer, 1000);
      w.SetItemText(IDC_PERCENT, "-");
      EXPECT_TRUE(w.FireTimer(t.timer));
      EXPECT_EQ(w.ItemText(IDC_PERCENT), t.shown);
      if (std::string(t.shown) != "-") {
        EXPECT_EQ(w.ProgressPosition(IDC_PROGRESS), std::stoi(t.shown));
      }
    }
    EXPECT_FALSE(w.FireTimer(7));  // no such timer runs
    w.SetTimer(7, 1000);
    w.SetItemText(IDC_PERCENT, "-");
    w.FireTimer(7);
    EXPECT_EQ(w.ItemText(IDC_PERCENT), "-");
    EXPECT_TRUE(platform_.boxes.empty());
    w.KillTimer(7);
    w.KillTimer(0);
    w.KillTimer(1);
    TransferState = StateIdle;
  });
}

// The last box of an operation that ran for the given time (half a second into the last
// second, so the clock moving on while the test runs does not change the text): the time is
// the copy's, without the time it spent paused under the exit question.
TEST_F(ProgressTest, FinalNoticeGivesTheTimeTakenWithoutPauses) {
  const struct {
    uint32_t ms;
    uint32_t paused_ms;
    const char* text;
  } cases[] = {
      {500, 0, "0 sec "},
      {59500, 0, "59 sec "},
      {60500, 0, "1 min 0 sec "},
      {3605500, 0, "1 hour 0 min 5 sec "},
      {86400500, 0, "1 day 0 hour 0 min 0 sec "},
      {70500, 60000, "10 sec "},
  };
  for (const auto& c : cases) {
    platform_.boxes.clear();
    RunWindow("", [&](HeadlessWindow& w) {
      ActiveCardVolumes.clear();
      TransferState = StateRecovery;
      RecoveryRemaining = 0;
      DriveSize = 8ull << 20;
      ImageSize = 8ull << 20;
      StartTime = MillisecondClock() - c.ms;
      PausedTime = c.paused_ms;
      w.SetTimer(RecoveryTimer, 1000);
      w.FireTimer(RecoveryTimer);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Writing is completed.");
      EXPECT_EQ(TransferState.load(), StateFinished);
    });
    ASSERT_EQ(platform_.boxes.size(), 1u);
    const std::string& text = platform_.boxes[0].text;
    EXPECT_EQ(text.rfind(LoadText(IDS_RECOVERY_COMPLETE) + "\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nWritten: the whole card.\n"), std::string::npos) << text;
    const std::string end = std::string("\n\nQuit the application, and eject the drive from the "
                                        "PC.\n\nElapsed time : ") +
                            c.text + "\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
  }
}

}  // namespace
}  // namespace orvane
