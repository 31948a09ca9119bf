// Risk: the user is not told why an operation ended (a full target volume shows only "Read
// Error." and a bare box), or the status line of a running operation gives no speed or time
// left, or loses the operation's own text ("Reading...") in front of them.
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/command_support.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

constexpr uint64_t MiB = 1024 * 1024;

class StatusLineTest : public MainWindowTest {};

// The volume of the image file fills up 4 MiB into the backup.
TEST_F(StatusLineTest, BackupOntoAFullVolumeSaysTheImageCouldNotBeWrittenAndNoSpaceIsLeft) {
  Install(testing::TwoCardManifest(8 * MiB, "fault image full-at=4194304\n"));
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    RunToEnd(w, BackupTimer);
    // The card was read well: not "Read Error.".
    EXPECT_EQ(w.ItemText(IDC_STATUS), LoadText(IDS_STATUS_IMAGE_VOLUME_FULL));
  });
  ASSERT_EQ(platform_.boxes.size(), 2u);
  const std::string& box = platform_.boxes[0].text;
  EXPECT_EQ(box.rfind(LoadText(IDS_BACKUP_FAILED) + "\n\n", 0), 0u) << box;
  EXPECT_NE(box.find(std::strerror(ENOSPC)), std::string::npos) << box;
  EXPECT_EQ(platform_.boxes[0].caption, "Error");
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin"));
}

// A card that stops answering part of the way: while it is held, the ticks show the
// operation's own text (never translated), then the speed over the last seconds and the
// time left, and with verification that each block is read back, in the user's language.
TEST_F(StatusLineTest, StatusLineOfARunningBackupGivesSpeedAndTimeLeft) {
  const struct {
    const char* name;
    Language language;
    bool verify;
    const char* speed_and_left;  // between the speed and the time left
    const char* verifying;       // "" when the line must not say it
  } cases[] = {
      {"English", Language::English, false, " MB/s, ", ""},
      {"Japanese with verification", Language::Japanese, true, " MB/s、残り", " (各ブロックを検証中)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Disk 2 (blank) is read in 16 MiB chunks; the third read stops until released.
    Install(testing::TwoCardManifest(64 * MiB, "fault disk=2 stall-read-at=41943040\n"), false);
    platform_.boxes.clear();
    SetLanguage(c.language);
    RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
      w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
      w.TypeText(IDC_FILE_NAME, "C:\\disk2.bin");
      w.SetCheck(IDC_VERIFY, c.verify);
      w.Click(IDC_BACKUP_BUTTON);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading...");
      ASSERT_TRUE(cards_->WaitForStall("stalled-disk-2"));
      EXPECT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 32 * MiB; }))
          << "the first two chunks were not counted before the stall";
      // The speed needs samples about a second apart: ticks until it is shown.
      std::string status;
      EXPECT_TRUE(testing::WaitUntil([&] {
        w.FireTimer(BackupTimer);
        status = w.ItemText(IDC_STATUS);
        return status.find(c.speed_and_left) != std::string::npos;
      })) << status;
      EXPECT_EQ(status.rfind("Reading...  ", 0), 0u) << status;
      if (*c.verifying) {
        EXPECT_NE(status.find(c.verifying), std::string::npos) << status;
      } else {
        EXPECT_EQ(status.find('('), std::string::npos) << status;
      }
      cards_->ReleaseStall("stalled-disk-2");
      RunToEnd(w, BackupTimer);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
    });
    SetLanguage(Language::English);
  }
}

}  // namespace
}  // namespace orvane
