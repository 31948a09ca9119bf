// Risk: a backup or recovery started from the window copies the wrong bytes (gap, tail,
// compression, verify), reports a failure as success, keeps a failed image or destroys the
// previous one, leaves a partial file without a word, leaves the card held, or leaves a
// failed recovery's card looking valid without saying it is incomplete; the percentage runs
// backwards or never reaches 100.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "ui/archive_entry.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;
using testing::UnzipOnlyEntry;

constexpr uint64_t kCardSize = 40ull << 20;
constexpr char kImageHostPath[] = "drive-c/Drive.bin";

// The last box of a success: what happened, each of `lines` whole, then the final notice
// with the time taken.
void ExpectOutcome(const fw::MessageBoxRecord& box, const std::vector<std::string>& lines) {
  EXPECT_EQ(box.caption, "Message");
  EXPECT_EQ(box.style, fw::kBoxIconInformation);
  for (const std::string& line : lines) {
    EXPECT_NE(("\n" + box.text).find("\n" + line + "\n"), std::string::npos)
        << "no line \"" << line << "\" in:\n" << box.text;
  }
  EXPECT_TRUE(std::regex_search(box.text, std::regex("\n\nQuit the application, and eject the "
                                                     "drive from the PC\\.\n\nElapsed time : "
                                                     "([0-9]+ (day|hour|min) )*[0-9]+ sec \n$")))
      << box.text;
}

// After a failure's box: the final notice alone.
void ExpectFinalNotice(const fw::MessageBoxRecord& box) {
  EXPECT_EQ(box.style, fw::kBoxIconInformation);
  EXPECT_TRUE(std::regex_match(box.text, std::regex("Quit the application, and eject the drive "
                                                    "from the PC\\.\n\nElapsed time : "
                                                    "([0-9]+ (day|hour|min) )*[0-9]+ sec \n")))
      << box.text;
}

class RoundTripTest : public MainWindowTest {
 protected:
  // The bytes an image of the card holds for an operation of `planned` bytes: the first
  // part, then the last 512 bytes when there is a gap.
  std::vector<uint8_t> ExpectedImage(uint64_t planned) const {
    if (planned == kCardSize) return source_;
    std::vector<uint8_t> image(source_.begin(), source_.begin() + (planned - 512));
    image.insert(image.end(), source_.end() - 512, source_.end());
    return image;
  }
};

struct RoundTrip {
  const char* name;
  bool compressed;
  bool verify;
  const char* argument;
  uint64_t planned;
};

TEST_F(RoundTripTest, BackupThenRecoveryCopiesExactlyThePlannedBytes) {
  const RoundTrip cases[] = {
      {"raw, verify, whole card", false, true, "MODE=ALL", kCardSize},
      {"raw, no verify, first part and tail", false, false, "SIZE=16777728", 16777728},
      {"compressed, verify, first part and tail", true, true, "SIZE=25166336", 25166336},
      {"compressed, no verify, whole card", true, false, "MODE=ALL", kCardSize},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    Install(testing::TwoCardManifest(kCardSize));
    platform_.boxes.clear();
    percents_.clear();

    RunWindow(c.argument, [&](HeadlessWindow& w) {
      ASSERT_EQ(ItemOfDisk(w, 1), 0);
      if (!c.compressed) w.Click(IDC_COMPRESS);
      if (!c.verify) w.Click(IDC_VERIFY);
      w.Click(IDC_BACKUP_BUTTON);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading...");
      EXPECT_EQ(TransferState.load(), StateBackup);
      EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, IDR_CLIP_BACKUP);
      EXPECT_FALSE(w.IsItemEnabled(IDC_FILE_NAME));
      EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP_GREY);
      w.Click(IDC_BACKUP_BUTTON);  // a second click while it runs does nothing
      RunToEnd(w, 0);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
      EXPECT_EQ(w.ItemText(IDC_PERCENT), "100");
      EXPECT_EQ(w.ProgressPosition(IDC_PROGRESS), 100);
      EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, 0);
      EXPECT_EQ(TransferState.load(), StateFinished);
      EXPECT_FALSE(w.IsItemEnabled(IDC_DRIVE_LIST));
    });
    EXPECT_TRUE(platform_.left_open.empty());
    ASSERT_EQ(platform_.boxes.size(), 1u) << platform_.boxes.front().text;
    const std::vector<uint8_t> proof = cards_->ReadWholeFile("drive-c/Drive.bin.sha256");
    ASSERT_GE(proof.size(), 64u);
    const std::string sha256(proof.begin(), proof.begin() + 64);
    const std::string range = c.planned == kCardSize
                                  ? "the whole card"
                                  : "the first " + FormatSizeText(c.planned - 512) +
                                        " and the last 512 bytes of the " +
                                        FormatSizeText(kCardSize) + " card";
    const std::string read_back = LoadText(c.verify ? IDS_RESULT_READ_BACK : IDS_RESULT_NOT_READ_BACK);
    ExpectOutcome(platform_.boxes[0],
                  {LoadText(IDS_BACKUP_COMPLETE), "Image: " + ImagePath, "Copied: " + range + ".",
                   "Bytes: " + GroupedNumber(c.planned), "SHA-256: " + sha256, read_back});
    EXPECT_TRUE(std::is_sorted(percents_.begin(), percents_.end()));
    EXPECT_NE(diagnostics_.str().find("Media in Drive E has been ejected safely."),
              std::string::npos);
    EXPECT_TRUE(SimulatedMediumEjected(cards_->storage(), 1));

    const std::vector<uint8_t> image = cards_->ReadWholeFile(kImageHostPath);
    if (c.compressed) {
      ASSERT_GE(image.size(), 4u);
      EXPECT_EQ(std::string(image.begin(), image.begin() + 4), std::string("PK\3\4"));
      EXPECT_TRUE(UnzipOnlyEntry(cards_->Path(kImageHostPath)) == ExpectedImage(c.planned));
    } else {
      EXPECT_TRUE(image == ExpectedImage(c.planned));
    }

    // The image back onto the blank card, whatever the Compress box says.
    platform_.boxes.clear();
    percents_.clear();
    platform_.QueueBoxAnswer(fw::kIdYes);
    RunWindow(c.argument, [&](HeadlessWindow& w) {
      const int item = ItemOfDisk(w, 2);
      ASSERT_GE(item, 0);
      w.SelectComboItem(IDC_DRIVE_LIST, item);
      if (c.compressed) w.Click(IDC_COMPRESS);
      if (!c.verify) w.Click(IDC_VERIFY);
      w.Click(IDC_RECOVERY_BUTTON);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Writing...");
      EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, IDR_CLIP_RECOVERY);
      RunToEnd(w, 1);
      EXPECT_EQ(w.ItemText(IDC_STATUS), "Writing is completed.");
      EXPECT_EQ(w.ItemText(IDC_PERCENT), "100");
    });
    ASSERT_EQ(platform_.boxes.size(), 2u);
    const std::string confirm = FormatText(
        LoadText(IDS_RECOVERY_CONFIRM).c_str(),
        ("blank.img (Simulated disk, " + FormatSizeText(kCardSize) + ", SD/MMC)").c_str(),
        FormatSizeText(c.planned).c_str());
    EXPECT_EQ(platform_.boxes[0].text.rfind(confirm + "\n\n", 0), 0u) << platform_.boxes[0].text;
    EXPECT_EQ(platform_.boxes[0].style,
              fw::kBoxIconWarning | fw::kBoxYesNo | fw::kBoxDefaultButton2);
    ExpectOutcome(platform_.boxes[1],
                  {LoadText(IDS_RECOVERY_COMPLETE), "Image: " + ImagePath, "Written: " + range + ".",
                   "Bytes: " + GroupedNumber(c.planned),
                   FormatText(LoadText(IDS_RESULT_PROOF_MATCHED).c_str(), sha256.c_str()),
                   read_back});
    EXPECT_TRUE(std::is_sorted(percents_.begin(), percents_.end()));

    const std::vector<uint8_t> written = cards_->ReadWholeFile("blank.img");
    ASSERT_EQ(written.size(), kCardSize);
    const uint64_t first = c.planned == kCardSize ? kCardSize : c.planned - 512;
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + first, source_.begin()));
    EXPECT_TRUE(std::equal(written.end() - 512, written.end(), source_.end() - 512));
    if (first < kCardSize) {
      EXPECT_TRUE(std::all_of(written.begin() + first, written.end() - 512,
                              [](uint8_t b) { return b == 0; }))
          << "the gap was written";
    }
    EXPECT_TRUE(platform_.WorkerBoxes().empty());
    cards_.reset();
  }
}

TEST_F(RoundTripTest, FailedBackupShowsReadErrorDeletesTheImageAndStillEjects) {
  Install(testing::TwoCardManifest(kCardSize, "fault disk=1 read-error-at=20971520\n"));
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    RunToEnd(w, 0);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Read Error.");
    EXPECT_NE(w.ItemText(IDC_PERCENT), "100");
    EXPECT_EQ(w.Animation(IDC_ANIMATION).clip, 0);
  });
  ASSERT_EQ(platform_.boxes.size(), 2u);
  // The box says what failed, then why, as the system put it.
  EXPECT_EQ(platform_.boxes[0].text.rfind("Failed to backup the data.\n\nread at offset ", 0), 0u)
      << platform_.boxes[0].text;
  EXPECT_EQ(platform_.boxes[0].caption, "Error");
  EXPECT_EQ(platform_.boxes[0].style, fw::kBoxIconError);
  // What the failure kept: no image, the card as it was.
  const std::string kept = "\n\n" + LoadText(IDS_NO_IMAGE_KEPT) + "\n" + LoadText(IDS_CARD_ONLY_READ);
  EXPECT_EQ(platform_.boxes[0].text.substr(platform_.boxes[0].text.size() -
                                           std::min(kept.size(), platform_.boxes[0].text.size())),
            kept);
  ExpectFinalNotice(platform_.boxes[1]);
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin"));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\Drive.bin.partial"));
  EXPECT_TRUE(SimulatedMediumEjected(cards_->storage(), 1));
}

// The user's previous image survives a failed backup over it; a partial file the end cannot
// delete is named in the failure box.
TEST_F(RoundTripTest, FailedBackupKeepsThePreviousImageAndNamesAPartialFileLeftBehind) {
  Install(testing::TwoCardManifest(kCardSize, "fault disk=1 read-error-at=20971520\n"));
  const std::vector<uint8_t> previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
  cards_->WriteFile(kImageHostPath, 0, previous);
  platform_.QueueBoxAnswer(fw::kIdYes);  // overwrite
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.Click(IDC_BACKUP_BUTTON);
    // The worker keeps writing the moved file; a folder takes the partial name.
    std::filesystem::rename(cards_->Path("drive-c/Drive.bin.partial"), cards_->Path("moved"));
    std::filesystem::create_directory(cards_->Path("drive-c/Drive.bin.partial"));
    cards_->WriteFile("drive-c/Drive.bin.partial/kept", 0, previous);
    RunToEnd(w, 0);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Read Error.");
  });
  ASSERT_EQ(platform_.boxes.size(), 3u);
  const std::string& failure = platform_.boxes[1].text;
  EXPECT_EQ(failure.rfind("Failed to backup the data.\n\n", 0), 0u) << failure;
  EXPECT_NE(failure.find("\n\nThe unfinished image file could not be deleted:\n"),
            std::string::npos) << failure;
  EXPECT_NE(failure.find("C:\\Drive.bin.partial"), std::string::npos) << failure;
  EXPECT_NE(failure.find("\n" + FormatText(LoadText(IDS_EARLIER_IMAGE_KEPT).c_str(), "C:\\Drive.bin") +
                         "\n" + LoadText(IDS_CARD_ONLY_READ)),
            std::string::npos)
      << failure;
  EXPECT_TRUE(cards_->ReadWholeFile(kImageHostPath) == previous);
}

TEST_F(RoundTripTest, FailedRecoveryShowsWriteErrorSaysTheCardIsIncompleteAndKeepsTheImage) {
  Install(testing::TwoCardManifest(kCardSize, "fault disk=2 write-error-at=4194304\n"));
  const std::vector<uint8_t> image = testing::PatternBytes(8 << 20, 3);
  cards_->WriteFile("drive-c/image.bin", 0, image);
  // Disk 2 is a partitioned card: a partition table, then a volume from 1 MiB on.
  std::vector<uint8_t> card_start(1 << 20, 0);
  card_start[446] = 0x0C;  // a partition entry
  card_start[510] = 0x55;
  card_start[511] = 0xAA;
  cards_->WriteFile("blank.img", 0, card_start);
  cards_->WriteFile("blank.img", 1 << 20, testing::PatternBytes(4 << 20, 4));
  platform_.QueueBoxAnswer(fw::kIdYes);
  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    RunToEnd(w, 1);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Write Error.");
  });
  ASSERT_EQ(platform_.boxes.size(), 3u);
  const std::string& failure = platform_.boxes[1].text;
  EXPECT_EQ(failure.rfind("Failed to recovery the data.\n\nwrite at offset ", 0), 0u) << failure;
  EXPECT_EQ(failure.size() - failure.rfind("\n\n" + LoadText(IDS_CARD_INCOMPLETE)),
            LoadText(IDS_CARD_INCOMPLETE).size() + 2) << failure;
  EXPECT_EQ(platform_.boxes[1].caption, "Error");
  ExpectFinalNotice(platform_.boxes[2]);
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/image.bin") == image);
  // Nothing on the card says it holds a valid layout: its start is written last.
  EXPECT_TRUE(cards_->ReadFile("blank.img", 0, 1 << 20) == std::vector<uint8_t>(1 << 20, 0));
}

}  // namespace
}  // namespace orvane
