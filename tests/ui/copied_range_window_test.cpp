// Risk: the window's default range leaves a partition's end out without a word, asks about a
// card laid out for the default range, keeps the default range after the user chose the
// whole card, or copies anything after a No.
#include <vector>

#include "commands/copied_range.h"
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

INSTANTIATE_TEST_SUITE_P(Cards, CopiedRangeWindowTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
