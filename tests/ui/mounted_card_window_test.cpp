// Risk: the window backs up a mounted card without saying that its volumes go away for the
// copy, goes on after the user said No, or leaves the card unmounted (or ejected) after a
// backup that did not change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/transfer_state.h"
#include "main_window_fixture.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "ui/command_support.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;

constexpr uint64_t kCardSize = 4ull << 20;

// Disk 1 carries two volumes here: E from the base manifest, with no mount point, and M, mounted
// at /media/tech/DATA. The tests can thus tell whether the window speaks of mounted volumes only.
class MountedCardWindowTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install(testing::TwoCardManifest(
        kCardSize, "volume M disk=1 fs=ext4 label=DATA mount=/media/tech/DATA\n"));
  }

  // Asks the storage rather than the window, so it gives the mounts as they are at the moment of
  // the call, one "volume mount-point" text for each.
  std::vector<std::string> MountPoints() {
    DiskUse use;
    EXPECT_TRUE(cards_->storage().FindDiskUse(1, &use).ok());
    std::vector<std::string> points;
    for (const MountedVolume& m : use.mounted) points.push_back(m.volume + " " + m.mount_point);
    return points;
  }

  void BackUpDisk1(HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 1));
    w.TypeText(IDC_FILE_NAME, "C:\\card.bin");
    // The click toggles the box, so it is made only when the box is checked; otherwise it would
    // turn compression on.
    if (w.IsChecked(IDC_COMPRESS)) w.Click(IDC_COMPRESS);  // a raw image, compared below
    // The question about the mounted volumes is answered from the platform's queue during this
    // click, so the answer must be queued beforehand, and the outcome can be checked as soon as
    // the click returns.
    w.Click(IDC_BACKUP_BUTTON);
  }
};

// The expected mounts both after a refusal and after a finished backup.
const std::vector<std::string> kMounted = {"M /media/tech/DATA"};

TEST_F(MountedCardWindowTest, NoToTheQuestionLeavesTheCardMountedAndMakesNoImage) {
  platform_.QueueBoxAnswer(fw::kIdNo);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    BackUpDisk1(w);
    // Back to idle, the window closes on the exit click without a second question, hence the
    // single box counted below.
    EXPECT_EQ(TransferState.load(), StateIdle);
    EXPECT_TRUE(w.IsItemEnabled(IDC_FILE_NAME));
  });
  ASSERT_EQ(platform_.boxes.size(), 1u);
  const fw::MessageBoxRecord& box = platform_.boxes[0];
  EXPECT_EQ(box.caption, "Message");
  EXPECT_EQ(box.style, fw::kBoxIconInformation | fw::kBoxYesNo);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(box.text.rfind("The card card.img (", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\n  M \"DATA\" (ext4) mounted at /media/tech/DATA\n"), std::string::npos)
      << box.text;
  // Volume lines are indented by two spaces, so this would find a line for E.
  EXPECT_EQ(box.text.find("  E"), std::string::npos) << "a volume not mounted is named";
  EXPECT_EQ(MountPoints(), kMounted);
  EXPECT_FALSE(cards_->storage().FileExists("C:\\card.bin"));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\card.bin.partial"));
}

TEST_F(MountedCardWindowTest, YesBacksUpAndMountsTheCardAgainWithoutEjectingIt) {
  platform_.QueueBoxAnswer(fw::kIdYes);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    BackUpDisk1(w);
    EXPECT_EQ(TransferState.load(), StateBackup);
    // Checked before the first timer tick: the volumes must be gone by the time the click returns,
    // not at some later point of the copy.
    EXPECT_TRUE(MountPoints().empty()) << "the card stays mounted under the copy";
    RunToEnd(w, BackupTimer);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
  });
  // The question, then the final notice; a failure box would add to the count.
  ASSERT_EQ(platform_.boxes.size(), 2u) << platform_.boxes.back().text;
  EXPECT_EQ(platform_.boxes[1].text.rfind(LoadText(IDS_BACKUP_COMPLETE), 0), 0u)
      << platform_.boxes[1].text;
  EXPECT_EQ(MountPoints(), kMounted);
  EXPECT_FALSE(SimulatedMediumEjected(cards_->storage(), 1));
  // MODE=ALL without compression makes the image the card's 4194304 bytes unchanged, so it can be
  // compared directly with the pattern.
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/card.bin") == source_);
}

}  // namespace
}  // namespace orvane
