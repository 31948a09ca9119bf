// Risk: stopping an operation through the exit button loses or repeats data when the user
// goes on, leaves a partial image behind, deletes the image a recovery reads, leaves the
// card held, or reports a cancelled operation as ended.
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "ui/command_support.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

constexpr uint64_t kCardSize = 192ull << 20;

class ExitCancelTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install(testing::TwoCardManifest(kCardSize));
  }
  // A raw image of the source card on C:, to be recovered onto disk 2.
  void PutImage() { cards_->WriteFile("drive-c/image.bin", 0, source_); }
};

// The counter once the worker has stopped at a chunk boundary (it moves at most one more
// chunk after the pause flag is set, then holds at its check point), or has ended.
uint64_t SettledCounter(const std::atomic<uint64_t>& counter, uint64_t since, uint64_t polls) {
  EXPECT_TRUE(testing::WaitUntil(
      [&] { return GatePausedPolls() >= since + polls || counter.load() == 0; }))
      << "the worker did not pause";
  return counter.load();
}

TEST_F(ExitCancelTest, ExitWithNothingRunningOrAfterTheEndClosesWithoutAQuestion) {
  RunWindow("", [](HeadlessWindow& w) {
    w.Click(IDC_EXIT_BUTTON);
    EXPECT_TRUE(w.Ended());
  });
  EXPECT_TRUE(platform_.boxes.empty());

  RunWindow("SIZE=16777728", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    RunToEnd(w, 0);
    w.Click(IDC_EXIT_BUTTON);
    EXPECT_TRUE(w.Ended());
  });
  ASSERT_EQ(platform_.boxes.size(), 1u);  // the final notice only
  EXPECT_TRUE(cards_->storage().FileExists("C:\\Drive.bin"));
}

TEST_F(ExitCancelTest, BackupAnsweredNoResumesWithoutSkippingOrRepeatingData) {
  uint64_t while_asked = 0, after_pause = 0;
  HeadlessWindow* window = nullptr;
  std::string status_while_asked;
  platform_.QueueBoxAction([&](const fw::MessageBoxRecord&) {
    const uint64_t since = GatePausedPolls();
    while_asked = SettledCounter(BackupRemaining, since, 3);
    // Many more polls of a paused check point, none of which may move data.
    after_pause = SettledCounter(BackupRemaining, since, 50);
    // The timer ticks on under the question: the status says the copy is paused.
    window->FireTimer(BackupTimer);
    status_while_asked = window->ItemText(IDC_STATUS);
    return fw::kIdNo;
  });
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    window = &w;
    w.Click(IDC_COMPRESS);  // raw: the image is the card's bytes
    w.Click(IDC_BACKUP_BUTTON);
    const std::string status_before = w.ItemText(IDC_STATUS);
    w.Click(IDC_EXIT_BUTTON);
    EXPECT_EQ(status_while_asked, LoadText(IDS_STATUS_PAUSED));
    // Going on, the line is the one before the pause, not a speed of nothing.
    EXPECT_EQ(w.ItemText(IDC_STATUS), status_before);
    EXPECT_FALSE(w.Ended());
    EXPECT_EQ(TransferPaused.load(), 0u);
    const std::vector<std::string>& log = w.AnimationLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "stop");
    EXPECT_EQ(log.back(), "play -1 -1 -1");
    RunToEnd(w, 0);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
  });
  ASSERT_GE(platform_.boxes.size(), 2u);
  EXPECT_EQ(platform_.boxes[0].text, LoadText(IDS_STOP_BACKUP_QUESTION));
  EXPECT_EQ(platform_.boxes[0].style, fw::kBoxIconInformation | fw::kBoxYesNo);
  EXPECT_GT(while_asked, 0u) << "the backup ended before it could be paused";
  EXPECT_EQ(after_pause, while_asked) << "the worker went on while the question was open";
  const std::vector<uint8_t> image = cards_->ReadWholeFile("drive-c/Drive.bin");
  ASSERT_EQ(image.size(), source_.size());
  const auto diff = std::mismatch(image.begin(), image.end(), source_.begin());
  EXPECT_TRUE(diff.first == image.end()) << "first difference at " << (diff.first - image.begin());
}

TEST_F(ExitCancelTest, BackupAnsweredYesDeletesThePartialImageEjectsAndCloses) {
  platform_.QueueBoxAnswer(fw::kIdYes);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    w.FireTimer(0);
    w.Click(IDC_EXIT_BUTTON);
    EXPECT_FALSE(w.TimerRunning(0));
    // The window does not wait for the worker: its cancel timer closes it once it has ended.
    RunCancelToEnd(w);
    EXPECT_FALSE(BackupThread.Active()) << "the worker was not waited for";
  });
  // No error and no final notice: the box that says no image was kept.
  ASSERT_EQ(platform_.boxes.size(), 2u);
  EXPECT_EQ(platform_.boxes[1].text, LoadText(IDS_BACKUP_STOPPED_NO_IMAGE));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin"));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin.partial"));
  EXPECT_TRUE(SimulatedMediumEjected(cards_->storage(), 1));
  EXPECT_EQ(DiskHandle, nullptr);
}

TEST_F(ExitCancelTest, RecoveryAnsweredYesKeepsTheImageEjectsAndCloses) {
  PutImage();
  platform_.QueueBoxAnswer(fw::kIdYes);  // the recovery question
  platform_.QueueBoxAnswer(fw::kIdYes);  // stop recovering
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    ASSERT_EQ(TransferState.load(), StateRecovery);
    w.Click(IDC_EXIT_BUTTON);
    RunCancelToEnd(w);
    EXPECT_FALSE(RecoveryThread.Active());
  });
  ASSERT_EQ(platform_.boxes.size(), 3u);
  EXPECT_EQ(platform_.boxes[1].text, LoadText(IDS_STOP_RECOVERY_QUESTION));
  // The stop says what it left of the card: incomplete once the worker had begun on it.
  EXPECT_EQ(platform_.boxes[2].text,
            LoadText(IDS_RECOVERY_STOPPED) + "\n\n" +
                LoadText(CardWritten.load() ? IDS_CARD_INCOMPLETE : IDS_CARD_UNCHANGED));
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/image.bin") == source_);
  EXPECT_TRUE(SimulatedMediumEjected(cards_->storage(), 2));
  EXPECT_EQ(DiskHandle, nullptr);
  EXPECT_EQ(VolumeHandle, nullptr);
}

// The worker ends just before the user answers: the timer ends the operation under the
// question, holding back a backup's success texts; the answer then finds it finished.
TEST_F(ExitCancelTest, OperationEndingUnderTheExitQuestionIsReportedOnce) {
  PutImage();
  struct Case {
    const char* name;
    const char* argument;
    int command, timer;
    int answer;
    const char* status;  // after the end under the question
    bool clip_finished;
  };
  const Case cases[] = {
      {"backup, No", "SIZE=16777728", IDC_BACKUP_BUTTON, 0, fw::kIdNo, "Reading...", false},
      {"backup, Yes", "SIZE=16777728", IDC_BACKUP_BUTTON, 0, fw::kIdYes, "Reading...", false},
      {"recovery, Yes", "MODE=ALL", IDC_RECOVERY_BUTTON, 1, fw::kIdYes, "Writing is completed.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.boxes.clear();
    if (c.command == IDC_RECOVERY_BUTTON) platform_.QueueBoxAnswer(fw::kIdYes);
    HeadlessWindow* window = nullptr;
    platform_.QueueBoxAction([&](const fw::MessageBoxRecord&) {
      window->FireTimer(c.timer);
      return c.answer;
    });
    RunWindow(c.argument, [&](HeadlessWindow& w) {
      window = &w;
      if (c.command == IDC_RECOVERY_BUTTON) {
        w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
        w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
      }
      w.Click(c.command);
      (c.timer == 0 ? BackupThread : RecoveryThread).Wait();
      w.Click(IDC_EXIT_BUTTON);
      EXPECT_EQ(w.ItemText(IDC_STATUS), c.status);
      EXPECT_EQ(w.Animation(IDC_ANIMATION).clip == 0, c.clip_finished);
      EXPECT_EQ(TransferState.load(), StateFinished);
      EXPECT_EQ(w.Ended(), c.answer == fw::kIdYes);
    });
    const size_t first = c.command == IDC_RECOVERY_BUTTON ? 1 : 0;
    ASSERT_EQ(platform_.boxes.size(), first + 2);
    // The outcome of the operation, then the final notice.
    EXPECT_NE(platform_.boxes[first + 1].text.find("\n\nQuit the application"), std::string::npos)
        << platform_.boxes[first + 1].text;
    // The finished image is kept whatever the answer.
    if (c.timer == 0) {
      EXPECT_TRUE(cards_->storage().FileExists("C:\\Drive.bin"));
      cards_->storage().DeleteFile("C:\\Drive.bin");
    }
  }
}

// A backup refused by its plan makes nothing and leaves the window idle: exit closes it
// without asking about an operation that never ran.
TEST_F(ExitCancelTest, BackupRefusedBeforeItsStartMakesNothingAndExitAsksNothing) {
  platform_.QueueBoxAnswer(fw::kIdOk);  // string 126
  RunWindow("SIZE=1000", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    EXPECT_EQ(TransferState.load(), StateIdle);
    EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin.partial"));
    w.Click(IDC_EXIT_BUTTON);
    EXPECT_TRUE(w.Ended());
  });
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text,
            FormatText(LoadText(IDS_INVALID_SIZE).c_str(), static_cast<unsigned long long>(1000)));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin.partial"));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin"));
}

}  // namespace
}  // namespace orvane
