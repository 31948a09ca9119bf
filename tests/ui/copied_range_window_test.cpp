// Risk: the window's default range leaves a partition's end out without a word, asks about a
// card laid out for the default range, keeps the default range after the user chose the
// whole card, or copies anything after a No.
#include <vector>

#include "commands/copied_range.h"
#include "commands/drive_texts.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "imageformat/little_endian.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

// Larger than the SD card's default range, so that a gap lies between its parts.
constexpr uint64_t kCardSize = SdPlannedSize + (64ull << 20);

// An MBR with one partition from sector 2048 to `end`.
std::vector<uint8_t> TableEndingAt(uint64_t end) {
  std::vector<uint8_t> mbr(512, 0);
  uint8_t* entry = mbr.data() + 446;
  entry[4] = 0x83;
  PutLe32(entry + 8, 2048);
  PutLe32(entry + 12, static_cast<uint32_t>(end / 512 - 2048));
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

struct Case {
  const char* name;
  uint64_t partition_end;
  bool asked;
  int answer;            // to the question, where it comes
  uint64_t backup_size;  // what the backup then reads; 0: none runs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"PartitionFillingTheCardYesCopiesTheWholeCard", kCardSize, true, fw::kIdYes, kCardSize},
    {"PartitionFillingTheCardNoIsBackToTheWindow", kCardSize, true, fw::kIdNo, 0},
    {"PartitionInsideTheRangeIsNotAskedAbout", 512ull << 20, false, 0, SdPlannedSize},
};

class CopiedRangeWindowTest : public MainWindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CopiedRangeWindowTest, AsksBeforeLeavingDataOut) {
  const Case& c = GetParam();
  Install(testing::TwoCardManifest(kCardSize), /*pattern_disk1=*/false);
  cards_->WriteFile("card.img", 0, TableEndingAt(c.partition_end));
  if (c.asked) platform_.QueueBoxAnswer(c.answer);
  platform_.QueueBoxAnswer(fw::kIdYes);  // stop the backup: its plan is what is looked at
  std::string question;
  RunWindow("", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 1));
    w.Click(IDC_BACKUP_BUTTON);
    if (c.asked) question = platform_.boxes.at(0).text;
    if (c.backup_size == 0) {
      EXPECT_EQ(TransferState.load(), StateIdle);
      EXPECT_TRUE(w.IsItemEnabled(IDC_FILE_NAME));
      EXPECT_FALSE(cards_->storage().FileExists(ImagePath + ".partial"));
      return;
    }
    ASSERT_EQ(TransferState.load(), StateBackup);
    EXPECT_EQ(BackupSize.load(), c.backup_size);
    w.Click(IDC_EXIT_BUTTON);
    RunCancelToEnd(w);
  });
  if (!c.asked) {
    EXPECT_EQ(platform_.boxes.at(0).text, LoadText(IDS_STOP_BACKUP_QUESTION));
    return;
  }
  EXPECT_NE(question.find("partition 1 (0x83"), std::string::npos) << question;
  // The default range stays named in the question: what it would copy, and the gap it skips.
  EXPECT_NE(question.find("the last 512 bytes"), std::string::npos) << question;
}

class RecoveryRangeWindowTest : public MainWindowTest {};

INSTANTIATE_TEST_SUITE_P(Cards, CopiedRangeWindowTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An image that is not of the size the default range writes onto this card (a 2 MiB image,
// where the default range is its first part and the card's last 512 bytes): the whole card is
// offered in plain words, and Yes writes the image from the card's first byte.
TEST_F(RecoveryRangeWindowTest, ImageNotOfTheDefaultSizeIsWrittenOntoTheWholeCardOnYes) {
  Install(testing::TwoCardManifest(kCardSize), /*pattern_disk1=*/false);
  const std::vector<uint8_t> image = testing::PatternBytes(2 << 20, 9);
  cards_->WriteFile("drive-c/image.bin", 0, image);
  platform_.QueueBoxAnswer(fw::kIdYes);  // the whole card
  platform_.QueueBoxAnswer(fw::kIdYes);  // the confirmation
  RunWindow("", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 1));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    ASSERT_EQ(TransferState.load(), StateRecovery);
    EXPECT_EQ(TailSize.load(), 0u) << "the default range's tail was kept";
    RunToEnd(w, 1);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Writing is completed.");
  });
  ASSERT_GE(platform_.boxes.size(), 3u);
  const std::string why = FormatText(LoadText(IDS_IMAGE_NOT_DEFAULT_RANGE).c_str(),
                                     "2.00MB (2,097,152 bytes)",
                                     ("the first " + FormatSizeText(SdPlannedSize - 512) +
                                      " and the last 512 bytes of the " +
                                      FormatSizeText(kCardSize) + " card")
                                         .c_str());
  EXPECT_EQ(platform_.boxes[0].text,
            FormatText(LoadText(IDS_WRITE_WHOLE_CARD_QUESTION).c_str(), why.c_str(),
                       FormatSizeText(kCardSize).c_str()));
  EXPECT_TRUE(cards_->ReadFile("card.img", 0, image.size()) == image)
      << "the image was not written from the card's first byte";
}


}  // namespace
}  // namespace orvane

