// Risk: the question before a card is overwritten does not say what will be lost (which
// volumes, by label and mount point) or that everything will be erased; a label with a line
// break forges lines of it; a mounted card is backed up without the user being told that
// its volumes go away for the copy, or a card with nothing mounted is asked about.
#include "commands/card_volume_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

class EnglishTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentLanguage();
    SetLanguage(Language::English);
  }
  void TearDown() override { SetLanguage(saved_); }

 private:
  Language saved_ = Language::English;
};

VolumeDescription FileSystem(const std::string& type, const std::string& label) {
  VolumeDescription d;
  d.probed = true;
  d.filesystem = type;
  d.label = label;
  return d;
}

const char kQuestion111[] =
    "Data will be recovered in the sdb (SanDisk SDDR-113, 7.46GB, USB) drive .\n"
    "Do you continue this process?\n\n(Recovery capacity : 972.00MB)";
const char kErased[] =
    "Everything on the card will be erased: its partitions and every file on them.";

struct ConfirmationCase {
  const char* name;
  std::vector<CardVolumeFacts> volumes;
  std::string between;  // what stands between question 111 and the erase line
};

using RecoveryConfirmation = EnglishTexts;

TEST_F(RecoveryConfirmation, NamesEveryVolumeByLabelAndMountAndSaysAllIsErased) {
  const ConfirmationCase cases[] = {
      {"labelled volumes, mounted",
       {{"sdb1", FileSystem("vfat", "BOOT"), {"/media/tech/BOOT"}},
        {"sdb2", FileSystem("ext4", "rootfs"), {"/media/tech/rootfs", "/mnt/root"}}},
       "Volumes on the card:\n"
       "  sdb1 \"BOOT\" (vfat) mounted at /media/tech/BOOT\n"
       "  sdb2 \"rootfs\" (ext4) mounted at /media/tech/rootfs, /mnt/root"},
      {"no volumes", {}, "The card holds no volume this system recognises."},
      {"unlabelled and unread volumes, not mounted",
       {{"sdb1", FileSystem("ext4", ""), {}}, {"sdb2", VolumeDescription(), {}}},
       "Volumes on the card:\n  sdb1 (ext4)\n  sdb2"},
      {"a label and a mount point with line breaks stay on their line",
       {{"sdb1", FileSystem("vfat", "A\nB"), {"/media/x\ny"}}},
       "Volumes on the card:\n  sdb1 \"A?B\" (vfat) mounted at /media/x?y"},
  };
  for (const ConfirmationCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        RecoveryConfirmationText("sdb (SanDisk SDDR-113, 7.46GB, USB)", "972.00MB", c.volumes),
        std::string(kQuestion111) + "\n\n" + c.between + "\n\n" + kErased);
  }
}

TEST_F(RecoveryConfirmation, JapaneseKeepsItsOwnQuestionFirst) {
  SetLanguage(Language::Japanese);
  const std::string text = RecoveryConfirmationText(
      "sdb", "1.00GB", {{"sdb1", FileSystem("vfat", "BOOT"), {"/media/tech/BOOT"}}});
  EXPECT_EQ(text.rfind(FormatText(LoadText(IDS_RECOVERY_CONFIRM).c_str(), "sdb", "1.00GB"), 0), 0u);
  EXPECT_NE(text.find("sdb1 \"BOOT\" (vfat)（/media/tech/BOOT にマウント中）"), std::string::npos)
      << text;
  EXPECT_NE(text.find(LoadText(IDS_CARD_WILL_BE_ERASED)), std::string::npos);
}

using MountedCardQuestion = EnglishTexts;

TEST_F(MountedCardQuestion, AskedOnlyForAMountedCardAndNamesOnlyItsMountedVolumes) {
  const std::vector<CardVolumeFacts> mounted = {
      {"sdb1", FileSystem("vfat", "BOOT"), {"/media/tech/BOOT"}},
      {"sdb2", FileSystem("ext4", "data"), {}},
  };
  EXPECT_EQ(MountedCardBackupQuestion("sdb (SanDisk SDDR-113, 7.46GB, USB)", mounted),
            "The card sdb (SanDisk SDDR-113, 7.46GB, USB) is in use by this system: its volumes "
            "are mounted.\n"
            "  sdb1 \"BOOT\" (vfat) mounted at /media/tech/BOOT\n\n"
            "They will be unmounted for the copy and mounted again at the same places "
            "afterwards. The card itself is not changed.\nDo you continue?");
  EXPECT_EQ(MountedCardBackupQuestion("sdb", {{"sdb1", FileSystem("vfat", "BOOT"), {}}}), "");
  EXPECT_EQ(MountedCardBackupQuestion("sdb", {}), "");
}

// The facts come from the storage system: the label and type its volume description gives,
// the mount points its disk use lists.
TEST(DescribeCardVolumes, TakesLabelsTypesAndMountsFromTheStorageSystem) {
  testing::SimulatedCards cards(
      "disk 1 file=card.img size=8388608 removable=yes\n"
      "volume E disk=1 fs=vfat label=BOOT_PART mount=/media/tech/BOOT\n"
      "volume F disk=1\n");
  const std::vector<CardVolumeFacts> facts = DescribeCardVolumes(Storage(), 1, {"E", "F"});
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0].volume, "E");
  EXPECT_EQ(facts[0].file_system.filesystem, "vfat");
  EXPECT_EQ(facts[0].file_system.label, "BOOT PART");
  EXPECT_EQ(facts[0].mount_points, std::vector<std::string>{"/media/tech/BOOT"});
  EXPECT_FALSE(facts[1].file_system.probed);
  EXPECT_TRUE(facts[1].mount_points.empty());
}

}  // namespace
}  // namespace orvane
