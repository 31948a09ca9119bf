// Risk: the program starts in the wrong order or with wrong defaults: a cancelled card
// kind that still lists drives, a missing or repeated CFast warning, stale check boxes or
// file name, a second copy that opens a second window, help texts in the wrong language, a
// second start that cannot reach the first copy (or cannot tell whether one runs) and ends
// in silence as if it had.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/kestrel_app.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/headless/headless_platform.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "support/simulated_cards.h"
#include "ui/control_states.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;

constexpr char kSystemDisk[] =
    "current-directory C:\\Work\n"
    "disk 0 file=system.img size=67108864\n"
    "volume C disk=0 type=fixed\n";
constexpr char kCard[] =
    "disk 1 file=card.img size=1073741824 removable=yes ejectable=yes\n"
    "volume E disk=1 type=removable\n";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransferState();
    SetLanguage(Language::English);
    fw::SetPlatform(&platform_);
  }
  void TearDown() override {
    cards_.reset();
    SetStorage(nullptr);
    fw::SetPlatform(nullptr);
    ResetTransferState();
    SetLanguage(UserInterfaceLanguage());
  }

  // Simulated disks: the system disk, and a 1 GiB card when asked for.
  void Install(bool with_card) {
    cards_ = std::make_unique<testing::SimulatedCards>(std::string(kSystemDisk) +
                                                       (with_card ? kCard : ""));
  }

  // Runs the program as a user would start it, with the given command line.
  void Run(std::vector<std::string> args = {}) {
    if (!cards_) Install(false);
    CKestrelApp app(std::move(args));
    app.SetStorageSetup([](const ProgramOptions&, const std::function<void()>&) { return true; });
    EXPECT_FALSE(app.InitInstance());
  }

  void ChooseSd() {
    platform_.OnDialog(IDD_KESTREL_SELECT, [](HeadlessWindow& w) {
      w.Click(IDC_SELECT_SD);
      w.Click(IDC_SELECT_OK);
    });
  }
  void ChooseCFast() {
    platform_.OnDialog(IDD_KESTREL_SELECT, [](HeadlessWindow& w) { w.Click(IDC_SELECT_OK); });
  }
  void ConfirmWarning() {
    platform_.OnDialog(IDD_KESTREL_ATTENTION,
                       [](HeadlessWindow& w) { w.Click(IDC_ATTENTION_OK); });
  }
  // Looks at the main window, then leaves it with the exit button.
  void InspectMainWindow(std::function<void(HeadlessWindow&)> look) {
    platform_.OnDialog(IDD_KESTREL_DIALOG, [look](HeadlessWindow& w) {
      look(w);
      w.Click(IDC_EXIT_BUTTON);
    });
  }

  fw::HeadlessPlatform platform_;
  std::unique_ptr<testing::SimulatedCards> cards_;
};

TEST_F(StartupTest, CancelInCardKindEndsBeforeDriveListIsFilled) {
  Install(true);
  platform_.OnDialog(IDD_KESTREL_SELECT, [](HeadlessWindow& w) {
    w.Click(IDC_SELECT_SD);
    w.Click(IDC_SELECT_CANCEL);
  });
  Run({"MODE=ALL"});
  EXPECT_EQ(platform_.opened, (std::vector<int>{IDD_KESTREL_DIALOG, IDD_KESTREL_SELECT}));
  EXPECT_EQ(platform_.shown, (std::vector<int>{IDD_KESTREL_SELECT}));  // no main window
  EXPECT_TRUE(platform_.left_open.empty());
  // The card was never measured.
  EXPECT_EQ(DriveSize.load(), 0u);
  // The argument is examined only after a card kind was chosen.
  EXPECT_EQ(StartupMode.load(), StartupModeDefault);
  EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(StartupTest, SdCardGivesSdTextAndNoWarning) {
  ChooseSd();
  std::string card_text;
  InspectMainWindow([&](HeadlessWindow& w) { card_text = w.ItemText(IDC_CARD_KIND); });
  Run();
  EXPECT_EQ(card_text, "SD card");
  EXPECT_EQ(CardKind.load(), CardKindSd);
  EXPECT_EQ(platform_.shown, (std::vector<int>{IDD_KESTREL_SELECT, IDD_KESTREL_DIALOG}));
  EXPECT_TRUE(platform_.left_open.empty());
}

TEST_F(StartupTest, CFastCardShowsTheWarningOnceBeforeTheMainWindow) {
  ChooseCFast();
  std::string warning_text;
  platform_.OnDialog(IDD_KESTREL_ATTENTION, [&](HeadlessWindow& w) {
    warning_text = w.ItemText(IDC_ATTENTION_TEXT);
    // Enter on no button, Escape and the close request do not end the warning.
    w.PressEnter();
    w.PressEscape();
    w.RequestClose();
    EXPECT_FALSE(w.Ended());
    w.PressEnter(IDC_ATTENTION_OK);
  });
  std::string card_text;
  InspectMainWindow([&](HeadlessWindow& w) { card_text = w.ItemText(IDC_CARD_KIND); });
  Run();
  EXPECT_EQ(card_text, "CFast card");
  EXPECT_EQ(CardKind.load(), CardKindCFast);
  EXPECT_EQ(warning_text, LoadText(IDS_HIBERNATION_WARNING));
  EXPECT_EQ(platform_.shown, (std::vector<int>{IDD_KESTREL_SELECT, IDD_KESTREL_ATTENTION,
                                               IDD_KESTREL_DIALOG}));
  EXPECT_TRUE(platform_.left_open.empty());
}

TEST_F(StartupTest, CardKindDialogIgnoresEscapeAndClose) {
  platform_.OnDialog(IDD_KESTREL_SELECT, [](HeadlessWindow& w) {
    EXPECT_TRUE(w.IsChecked(IDC_SELECT_CFAST));
    EXPECT_EQ(w.ButtonImage(IDC_SELECT_CFAST), IDB_CARD_CFAST);
    EXPECT_EQ(w.ButtonImage(IDC_SELECT_SD), IDB_CARD_SD);
    w.PressEnter();  // a choice has the focus: nothing happens
    w.PressEscape();
    w.RequestClose();
    EXPECT_FALSE(w.Ended());
    w.Click(IDC_SELECT_SD);
    EXPECT_FALSE(w.IsChecked(IDC_SELECT_CFAST));
    w.Click(IDC_SELECT_OK);
  });
  InspectMainWindow([](HeadlessWindow&) {});
  Run();
  EXPECT_EQ(CardKind.load(), CardKindSd);
}

TEST_F(StartupTest, EveryStartHasBothChecksAndTheDefaultFileName) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ChooseSd();
    InspectMainWindow([](HeadlessWindow& w) {
      EXPECT_TRUE(w.IsChecked(IDC_COMPRESS));
      EXPECT_TRUE(w.IsChecked(IDC_VERIFY));
      EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "C:\\Drive.bin");
      // What the user changes does not carry over into the next start.
      w.Click(IDC_COMPRESS);
      w.Click(IDC_VERIFY);
      w.TypeText(IDC_FILE_NAME, "D:\\other.img");
    });
    Run({"C:\\elsewhere.bin"});
  }
}

TEST_F(StartupTest, MainWindowIgnoresEnterEscapeCloseAndF1) {
  ChooseSd();
  InspectMainWindow([](HeadlessWindow& w) {
    w.PressEnter(IDC_FILE_NAME);
    w.PressEscape();
    w.RequestClose();
    w.PressF1();
    EXPECT_FALSE(w.Ended());
    EXPECT_TRUE(w.Visible());
  });
  Run();
  EXPECT_TRUE(platform_.left_open.empty());  // it ended through the exit button
}

TEST_F(StartupTest, WithoutDrivesBothCommandsAreGreyAndSizeIsEmpty) {
  ChooseSd();
  InspectMainWindow([](HeadlessWindow& w) {
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "");
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), -1);
    EXPECT_EQ(BackupButtonActive, 0);
    EXPECT_EQ(RecoveryButtonActive, 0);
  });
  Run();
}

TEST_F(StartupTest, ReadyWindowShowsItsPicturesVersionAndMeasuredCard) {
  Install(true);
  ChooseSd();
  InspectMainWindow([](HeadlessWindow& w) {
    EXPECT_EQ(w.Icon(), IDR_MAINFRAME);
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
    EXPECT_EQ(w.ButtonImage(IDC_EXIT_BUTTON), IDB_EXIT);
    EXPECT_EQ(w.ButtonImage(IDC_BROWSE_BUTTON), IDI_BROWSE);
    EXPECT_EQ(w.ButtonImage(IDC_REFRESH_BUTTON), IDI_REFRESH);
    EXPECT_EQ(w.ComboItems(IDC_DRIVE_LIST), std::vector<std::string>{"E Drive    (Disk 1) "});
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), 0);
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "1.00GB");
    EXPECT_EQ(w.ItemText(IDC_VERSION), " Version 1, 0, 3, 0");
    EXPECT_EQ(w.ProgressRange(IDC_PROGRESS), std::make_pair(0, 100));
    EXPECT_EQ(w.ItemText(IDC_PERCENT), "0");
    EXPECT_TRUE(w.AcceptsDrops());
  });
  Run();
  EXPECT_EQ(DriveSize.load(), 1ull << 30);
}

TEST_F(StartupTest, ArgumentIsAppliedAfterTheCardKind) {
  ChooseSd();
  InspectMainWindow([](HeadlessWindow&) {});
  Run({"/flag", "SIZE=1048576", "MODE=ALL"});
  EXPECT_EQ(StartupMode.load(), StartupModeSize);
  EXPECT_EQ(StartupSize.load(), 1048576u);
}

TEST_F(StartupTest, CancelEventLeftSignalledIsClearedAtStart) {
  CancelEvent.Set();
  ChooseSd();
  InspectMainWindow([](HeadlessWindow&) { EXPECT_FALSE(CancelEvent.IsSet()); });
  Run();
}

TEST_F(StartupTest, HelpTextsFollowTheUserInterfaceLanguage) {
  struct Expected {
    Language language;
    int control;
    const char* text;
  };
  const Expected cases[] = {
      {Language::English, IDC_BACKUP_BUTTON, "Backup of the drive is made."},
      {Language::English, IDC_RECOVERY_BUTTON, "Recovery is performed to the drive."},
      {Language::English, IDC_EXIT_BUTTON, "Application is completed."},
      {Language::English, IDC_BROWSE_BUTTON, "File is referred."},
      {Language::English, IDC_REFRESH_BUTTON, "Drive information is updated."},
      {Language::English, IDC_DRIVE_LIST, "Select the drive."},
      {Language::English, IDC_FILE_NAME, "Enter the file name."},
      {Language::Japanese, IDC_BACKUP_BUTTON, "Driveのバックアップを行います。"},
      {Language::Japanese, IDC_RECOVERY_BUTTON, "Driveにリカバリを行います。"},
      {Language::Japanese, IDC_EXIT_BUTTON, "アプリケーションを終了します。"},
      {Language::Japanese, IDC_BROWSE_BUTTON, "ファイルを参照します。"},
      {Language::Japanese, IDC_REFRESH_BUTTON, "Drive情報を更新します。"},
      {Language::Japanese, IDC_DRIVE_LIST, "Driveを選択してください。"},
      {Language::Japanese, IDC_FILE_NAME, "ファイル名を入力してください。"},
  };
  for (Language language : {Language::English, Language::Japanese}) {
    SetLanguage(language);
    ChooseSd();
    std::map<int, std::string> tips;
    std::string card_text;
    InspectMainWindow([&](HeadlessWindow& w) {
      for (const Expected& e : cases) tips[e.control] = w.ToolTip(e.control);
      card_text = w.ItemText(IDC_CARD_KIND);
    });
    Run();
    for (const Expected& e : cases) {
      if (e.language == language) {
        EXPECT_EQ(tips[e.control], e.text);
      }
    }
    EXPECT_EQ(card_text, "SD card");  // labels stay English
  }
}

// What a start wrote for the person at the command line, as (stderr?, text).
using ConsoleLines = std::vector<std::pair<bool, std::string>>;

TEST_F(StartupTest, SecondCopyBringsTheFirstForwardAndOpensNothing) {
  ChooseSd();
  int opened_by_second = -1;
  int raised = 0;
  int second_exit = -1;
  ConsoleLines console;
  InspectMainWindow([&](HeadlessWindow& w) {
    const size_t before = platform_.opened.size();
    CKestrelApp second({});
    second.SetConsoleOutput([&](const std::string& t, bool e) { console.emplace_back(e, t); });
    EXPECT_FALSE(second.InitInstance());
    second_exit = second.ExitCode();
    opened_by_second = static_cast<int>(platform_.opened.size() - before);
    raised = w.RaiseCount();
  });
  Run();
  EXPECT_EQ(opened_by_second, 0);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(second_exit, 0);
  EXPECT_TRUE(console.empty());
  ASSERT_EQ(platform_.forward_requests.size(), 1u);
  EXPECT_EQ(platform_.forward_requests[0].second, "Orvane Backup & Recovery");
  EXPECT_TRUE(platform_.boxes.empty());
  // The marker is given back when the first copy ends.
  EXPECT_FALSE(platform_.MarkerHeld(kInstanceMarkerName));
}

// The first copy holds the marker but shows no window of the caption (its window is gone,
// or it cannot be reached): the second start says so on the error stream and ends with 1,
// and opens nothing.
TEST_F(StartupTest, SecondCopyThatCannotReachTheFirstSaysSoAndFails) {
  bool already = false;
  std::string error;
  auto first = platform_.CreateInstanceMarker(kInstanceMarkerName, &already, &error);
  ASSERT_NE(first, nullptr);
  ConsoleLines console;
  CKestrelApp second({});
  second.SetConsoleOutput([&](const std::string& t, bool e) { console.emplace_back(e, t); });
  EXPECT_FALSE(second.InitInstance());
  EXPECT_EQ(second.ExitCode(), 1);
  EXPECT_TRUE(platform_.opened.empty());
  EXPECT_TRUE(platform_.boxes.empty());
  ASSERT_EQ(console.size(), 1u);
  EXPECT_TRUE(console[0].first) << "on the error stream";
  EXPECT_EQ(console[0].second, LoadText(IDS_FIRST_COPY_UNREACHABLE) + "\n");
  EXPECT_NE(console[0].second.find("already running"), std::string::npos);
}

TEST_F(StartupTest, MarkerThatCannotBeMadeIsReportedWithItsReason) {
  platform_.FailNextMarker("/run/user/1000 is a symbolic link");
  ConsoleLines console;
  CKestrelApp app({});
  app.SetConsoleOutput([&](const std::string& t, bool e) { console.emplace_back(e, t); });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.ExitCode(), 1);
  EXPECT_TRUE(platform_.opened.empty());
  ASSERT_EQ(console.size(), 1u);
  EXPECT_TRUE(console[0].first);
  EXPECT_EQ(console[0].second,
            "Orvane Backup & Recovery cannot tell whether it already runs in this desktop "
            "session: /run/user/1000 is a symbolic link\n");
}

}  // namespace
}  // namespace orvane
