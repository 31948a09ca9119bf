// Risk: the command pictures show a command as available when it is not (or the reverse),
// the running look leaves an input enabled, or the animation receives the wrong requests.
#include <gtest/gtest.h>

#include <functional>

#include "framework/dialog.h"
#include "framework/headless/headless_platform.h"
#include "resources/resource_ids.h"
#include "ui/control_states.h"

namespace orvane {
namespace {

// The main window's template without any behaviour, to look at the control states alone.
class BareMainWindow : public fw::Dialog {
 public:
  BareMainWindow() : fw::Dialog(IDD_KESTREL_DIALOG) {}
};

class ControlStatesTest : public ::testing::Test {
 protected:
  // The platform is set globally for each test and taken away again before platform_ is destroyed,
  // so no test leaves a dangling pointer to the next.
  void SetUp() override { fw::SetPlatform(&platform_); }
  void TearDown() override { fw::SetPlatform(nullptr); }

  // Runs `body` while the dialog is open. The handler must be registered before DoModal, which
  // hands it the headless window; EndModal then closes the dialog, so DoModal returns and the test
  // goes on.
  void WithWindow(std::function<void(fw::HeadlessWindow&)> body) {
    platform_.OnDialog(IDD_KESTREL_DIALOG, [body](fw::HeadlessWindow& w) {
      body(w);
      w.EndModal(fw::kIdCancel);
    });
    BareMainWindow window;
    window.DoModal();
  }

  // Lives as long as the test, so what it recorded, such as the message boxes, can still be read
  // after the window has closed.
  fw::HeadlessPlatform platform_;
};

TEST_F(ControlStatesTest, SetCommandImagesChangesOnlyButtonsGivenZeroOrOne) {
  struct Case {
    int start_backup, start_recovery;  // flags before
    int backup, recovery;              // arguments
    int image_backup, image_recovery;  // pictures after
    int flag_backup, flag_recovery;
  };
  // An argument other than 0 or 1 must leave its button alone. In the second row backup gets 2 and
  // keeps its colour picture and flag 1, while recovery gets 0 and turns grey; in the fourth, -1
  // leaves recovery at 1.
  const Case cases[] = {
      {1, 1, 0, 1, IDB_BACKUP_GREY, IDB_RECOVERY, 0, 1},
      {1, 1, 2, 0, IDB_BACKUP, IDB_RECOVERY_GREY, 1, 0},
      {0, 0, 1, 1, IDB_BACKUP, IDB_RECOVERY, 1, 1},
      {0, 1, 1, -1, IDB_BACKUP, IDB_RECOVERY, 1, 1},
      {1, 0, 0, 0, IDB_BACKUP_GREY, IDB_RECOVERY_GREY, 0, 0},
  };
  WithWindow([&](fw::HeadlessWindow& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.backup << "," << c.recovery);
      // Sets the row's starting state, since the flags are globals and would otherwise carry over
      // from the row before.
      SetCommandImages(w, c.start_backup, c.start_recovery);
      SetCommandImages(w, c.backup, c.recovery);
      EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), c.image_backup);
      EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), c.image_recovery);
      EXPECT_EQ(BackupButtonActive, c.flag_backup);
      EXPECT_EQ(RecoveryButtonActive, c.flag_recovery);
    }
  });
}

TEST_F(ControlStatesTest, RefreshColoursBackupButKeepsAGreyRecovery) {
  WithWindow([](fw::HeadlessWindow& w) {
    // Both start in colour, so the grey pictures below can only come from the refresh.
    SetCommandImages(w, 1, 1);
    EXPECT_EQ(RefreshCommandImages(w), 0);  // empty list: both grey
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);

    w.ComboAddString(IDC_DRIVE_LIST, "E Drive    (Disk 1) ");
    w.ComboSetCurSel(IDC_DRIVE_LIST, 0);
    // With a drive selected backup gets its colour back, but recovery stays grey because the
    // refresh on the empty list left its flag at 0.
    EXPECT_EQ(RefreshCommandImages(w), 1);
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);
    EXPECT_EQ(RecoveryButtonActive, 0);

    // Only the flag is changed, not the picture, which shows that the refresh picks the recovery
    // picture by the flag.
    RecoveryButtonActive = 1;
    RefreshCommandImages(w);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
  });
}

TEST_F(ControlStatesTest, RunningLookGreysEverythingAndDisablesEveryInput) {
  WithWindow([](fw::HeadlessWindow& w) {
    // All four pictures start in colour, so each grey one found afterwards was set by
    // EnterRunningLook.
    SetCommandImages(w, 1, 1);
    w.SetButtonImage(IDC_BROWSE_BUTTON, IDI_BROWSE);
    w.SetButtonImage(IDC_REFRESH_BUTTON, IDI_REFRESH);
    EnterRunningLook(w);
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_BROWSE_BUTTON), IDI_BROWSE_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_REFRESH_BUTTON), IDI_REFRESH_GREY);
    EXPECT_EQ(BackupButtonActive, 0);
    EXPECT_EQ(RecoveryButtonActive, 0);
    for (int id : {IDC_FILE_NAME, IDC_DRIVE_LIST, IDC_COMPRESS, IDC_VERIFY, IDC_CARD_KIND}) {
      EXPECT_FALSE(w.IsItemEnabled(id)) << id;
    }
    // The command buttons and the exit button stay enabled: their pictures show the state.
    for (int id : {IDC_BACKUP_BUTTON, IDC_RECOVERY_BUTTON, IDC_EXIT_BUTTON, IDC_BROWSE_BUTTON,
                   IDC_REFRESH_BUTTON}) {
      EXPECT_TRUE(w.IsItemEnabled(id)) << id;
    }
  });
}

TEST_F(ControlStatesTest, PercentageIsAPlainIntegerOnBothControls) {
  WithWindow([](fw::HeadlessWindow& w) {
    // The bare window does no set-up of its own; with this range the bar's position equals the
    // percentage.
    w.ProgressSetRange(IDC_PROGRESS, 0, 100);
    for (int p : {0, 7, 42, 100}) {
      ShowPercent(w, p);
      EXPECT_EQ(w.ProgressPosition(IDC_PROGRESS), p);
      // The text is the bare number: 7 shows as "7", with no sign or padding.
      EXPECT_EQ(w.ItemText(IDC_PERCENT), std::to_string(p));
    }
    ShowStatus(w, "Reading...");
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading...");
  });
}

TEST_F(ControlStatesTest, ClipRequestsFollowStartPauseResumeFinish) {
  WithWindow([](fw::HeadlessWindow& w) {
    StartClip(w, IDR_CLIP_BACKUP);
    EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, IDR_CLIP_BACKUP);
    EXPECT_TRUE(w.Animation(IDC_ANIMATION).playing);
    PauseClip(w);
    EXPECT_FALSE(w.Animation(IDC_ANIMATION).playing);
    PlayClipAgain(w);
    EXPECT_TRUE(w.Animation(IDC_ANIMATION).playing);
    FinishClip(w);
    EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, 0);
    EXPECT_FALSE(w.Animation(IDC_ANIMATION).playing);
    // The log checks what the clip and playing values cannot: a resume that sent "play 0 -1 -1",
    // as the start does, would also leave the animation playing, but would fail here.
    EXPECT_EQ(w.AnimationLog(), (std::vector<std::string>{"open 166", "play 0 -1 -1", "stop",
                                                          "play -1 -1 -1", "play 0 0 0",
                                                          "open 0"}));
  });
}

TEST_F(ControlStatesTest, BoxesCarryTheirCaptionIconAndAnswer) {
  WithWindow([this](fw::HeadlessWindow& w) {
    // Just one answer is queued and the first question uses it up, so the second finds none.
    platform_.QueueBoxAnswer(fw::kIdYes);
    EXPECT_TRUE(AskQuestion(w, "Go on?"));
    EXPECT_FALSE(AskQuestion(w, "Go on?"));  // unanswered: No
    ShowFailure(w, "Failed.");
    ShowNotice(w, "Done.");
  });
  // Two questions, the failure and the notice make four boxes, in the order of the calls. The
  // check must stop the test on another count, because the lines below index into the list.
  ASSERT_EQ(platform_.boxes.size(), 4u);
  EXPECT_EQ(platform_.boxes[0].caption, "Message");
  EXPECT_EQ(platform_.boxes[0].style, fw::kBoxIconInformation | fw::kBoxYesNo);
  EXPECT_EQ(platform_.boxes[0].owner_template, IDD_KESTREL_DIALOG);
  EXPECT_EQ(platform_.boxes[2].caption, "Error");
  EXPECT_EQ(platform_.boxes[2].style, fw::kBoxIconError);
  EXPECT_EQ(platform_.boxes[3].caption, "Message");
  EXPECT_EQ(platform_.boxes[3].style, fw::kBoxIconInformation);
}

}  // namespace
}  // namespace orvane
