// Risk: a refresh selects another disk in place of the chosen one (after a failed recovery
// the list jumped to disk 0, the source card, and Recovery came back in colour), or one of
// the computer's own disks is overwritten on the same single Yes as a card.
#include <algorithm>
#include <string>

#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

constexpr uint64_t kCardSize = 8ull << 20;

// The two-card machine without disk 2 (the card was pulled).
std::string WithoutDisk2(const std::string& extra = "") {
  std::string manifest = testing::TwoCardManifest(kCardSize, extra);
  const size_t line = manifest.find("disk 2 ");
  return manifest.erase(line, manifest.find('\n', line) + 1 - line);
}

bool AllZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

class DriveIdentityTest : public MainWindowTest {};

TEST_F(DriveIdentityTest, RefreshAfterTheChosenCardWasPulledSelectsNothing) {
  Install(testing::TwoCardManifest(kCardSize));
  cards_->WriteFile("drive-c/image.bin", 0, testing::PatternBytes(1 << 20, 5));
  RunWindow("SIZE=1000", [&](HeadlessWindow& w) {
    // The recovery onto disk 2 is refused (the window stays idle), then that card is pulled.
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    ASSERT_TRUE(w.IsItemEnabled(IDC_DRIVE_LIST));
    cards_->Reload(WithoutDisk2());
    w.Click(IDC_REFRESH_BUTTON);
    EXPECT_EQ(w.ComboItems(IDC_DRIVE_LIST).size(), 1u);
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), -1) << "another disk was selected";
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP_GREY);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "");
    const size_t boxes = platform_.boxes.size();
    w.Click(IDC_RECOVERY_BUTTON);
    w.Click(IDC_BACKUP_BUTTON);
    EXPECT_EQ(platform_.boxes.size(), boxes) << "a command acted without a selection";
    EXPECT_EQ(TransferState.load(), StateIdle);
  });
  EXPECT_TRUE(cards_->ReadWholeFile("card.img") == source_) << "the source card was written";
}

TEST_F(DriveIdentityTest, RefreshKeepsTheChosenDiskWhereverTheListNowShowsIt) {
  Install(testing::TwoCardManifest(kCardSize));
  RunWindow("", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
    ASSERT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), 1);
    // A card with a volume that sorts first comes in: disk 2 moves down the list.
    cards_->Reload(testing::TwoCardManifest(
        kCardSize, "disk 3 file=new.img size=4194304 removable=yes\n"
                   "volume D disk=3 type=removable root=drive-d\n"));
    w.Click(IDC_REFRESH_BUTTON);
    ASSERT_EQ(ItemOfDisk(w, 2), 2);
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), 2);
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), FormatSizeText(kCardSize));
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);

    // Pulled, then chosen again by the user: both commands are available again.
    cards_->Reload(WithoutDisk2());
    w.Click(IDC_REFRESH_BUTTON);
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), -1);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 1));
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
    // Another card in the same reader is not the chosen one either.
    cards_->Reload(testing::TwoCardManifest(kCardSize).replace(
        testing::TwoCardManifest(kCardSize).find("card.img size=8388608"), 21,
        "swap.img size=4194304"));
    w.Click(IDC_REFRESH_BUTTON);
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), -1);
  });
}

TEST_F(DriveIdentityTest, InternalDiskAsksASecondQuestionAndNoWritesNothing) {
  Install(testing::TwoCardManifest(kCardSize,
                                   "disk 3 file=data.img size=8388608 kind=internal\n"));
  cards_->WriteFile("drive-c/image.bin", 0, source_);
  const std::string disk = "data.img (Simulated disk, 8.00MB, internal)";
  const std::string first = FormatText(LoadText(IDS_RECOVERY_CONFIRM).c_str(), disk.c_str(),
                                       FormatSizeText(kCardSize).c_str()) +
                            "\n\nThe card holds no volume this system recognises.\n\n"
                            "Everything on the card will be erased: its partitions and every "
                            "file on them.";
  const std::string second = LoadText(IDS_INTERNAL_DISK_CONFIRM);

  platform_.QueueBoxAnswer(fw::kIdYes);
  platform_.QueueBoxAnswer(fw::kIdNo);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 3));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    EXPECT_EQ(TransferState.load(), StateIdle);
    EXPECT_TRUE(w.IsItemEnabled(IDC_DRIVE_LIST));
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
  });
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{first, second}));
  EXPECT_TRUE(AllZero(cards_->ReadWholeFile("data.img"))) << "the internal disk was written";

  // A card is asked about once, as before.
  platform_.boxes.clear();
  platform_.QueueBoxAnswer(fw::kIdNo);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
  });
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_NE(platform_.boxes[0].text.find("blank.img (Simulated disk, 8.00MB, SD/MMC)"),
            std::string::npos);

  // Two Yes answers write the internal disk.
  platform_.boxes.clear();
  platform_.QueueBoxAnswer(fw::kIdYes);
  platform_.QueueBoxAnswer(fw::kIdYes);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 3));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    ASSERT_EQ(TransferState.load(), StateRecovery);
    RunToEnd(w, 1);
  });
  EXPECT_TRUE(cards_->ReadWholeFile("data.img") == source_);
}

}  // namespace
}  // namespace orvane
