// Risk: the file chooser is set up wrongly (titled as if it opened a file, started away from
// the file name field's folder) or its cancel changes the file name, a drop
// takes the wrong item, or browse, drop and refresh change the inputs of an operation
// that runs or has ended; a new drive selection is not measured.
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "ui/control_states.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

class SelectionEventsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install(testing::TwoCardManifest(8ull << 20, "disk 3 file=small.img size=4194304\n"));
  }
};

TEST_F(SelectionEventsTest, BrowseAndDropFillTheFileNameOnlyWhileIdle) {
  platform_.QueueFileChoice(std::nullopt);
  platform_.QueueFileChoice(std::string("/home/tech/images/card.bin"));
  platform_.QueueFileChoice(std::string("/ignored.bin"));
  RunWindow("SIZE=1048576", [&](HeadlessWindow& w) {
    w.TypeText(IDC_FILE_NAME, "relative.bin");
    w.Click(IDC_BROWSE_BUTTON);
    EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "relative.bin");  // cancelled: unchanged
    w.Click(IDC_BROWSE_BUTTON);
    EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "/home/tech/images/card.bin");
    EXPECT_TRUE(w.DropFiles({"C:\\a.img", "C:\\b.img", "C:\\c.img"}));
    EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "C:\\a.img");
    // A long path is taken whole, never cut into the name of another file.
    w.DropFiles({std::string(300, 'x')});
    EXPECT_EQ(w.ItemText(IDC_FILE_NAME), std::string(300, 'x'));

    // Once a backup runs, and after it ended, nothing changes the inputs.
    w.TypeText(IDC_FILE_NAME, "C:\\Drive.bin");
    w.Click(IDC_BACKUP_BUTTON);
    for (bool ended : {false, true}) {
      SCOPED_TRACE(ended ? "ended" : "running");
      if (ended) RunToEnd(w, 0);
      w.Click(IDC_BROWSE_BUTTON);
      w.DropFiles({"C:\\other.bin"});
      const std::vector<std::string> items = w.ComboItems(IDC_DRIVE_LIST);
      w.Click(IDC_REFRESH_BUTTON);
      EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "C:\\Drive.bin");
      EXPECT_EQ(w.ComboItems(IDC_DRIVE_LIST), items);
    }
  });
  ASSERT_EQ(platform_.file_dialogs.size(), 2u);
  const fw::FileDialogRequest& request = platform_.file_dialogs[0];
  EXPECT_EQ(request.initial_name, "*.bin");
  EXPECT_TRUE(request.prompt_to_create);
  // The chooser names where a backup is saved, and starts where the field points.
  EXPECT_EQ(request.purpose, fw::FileDialogPurpose::Save);
  EXPECT_EQ(request.start_path, "relative.bin");
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"bin( *.bin )", "*.bin"}, {"img( *.img )", "*.img"}, {"all( *.* )", "*.*"}};
  EXPECT_EQ(request.filters, filters);
}

TEST_F(SelectionEventsTest, SelectingAnotherDriveMeasuresItAndRefreshRebuildsTheList) {
  RunWindow("", [&](HeadlessWindow& w) {
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "8.00MB");
    SetCommandImages(w, 1, 0);
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 3));
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "4.00MB");
    EXPECT_EQ(DriveSize.load(), 4194304u);
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY_GREY);  // kept as it was

    // The refilled list keeps the chosen disk selected, not its first item.
    w.Click(IDC_REFRESH_BUTTON);
    EXPECT_EQ(w.ComboItems(IDC_DRIVE_LIST).size(), 3u);
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), ItemOfDisk(w, 3));
    EXPECT_EQ(w.ItemText(IDC_DRIVE_SIZE), "4.00MB");
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
  });
}

}  // namespace
}  // namespace orvane
