// Risk: a command goes ahead past a check it must stop at (also an image another backup is
// writing), shows the wrong text or kind of box, changes a file the user kept, or leaves the
// window idle when it must stay busy (or the reverse).
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "commands/drive_texts.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;

constexpr uint64_t kCardSize = 8ull << 20;

struct Refusal {
  const char* name;
  const char* extra_manifest;  // added to the two-card manifest
  const char* argument;
  const char* file_name;
  std::vector<int> answers;  // to the boxes before the refusal
  std::string text;          // of the last box
  uint32_t style;
  bool busy;                 // the window keeps its running look
  uint8_t state;             // TransferState afterwards
  // The box goes on after `text` with a blank line and the system's own reason (whose
  // wording is the system's: only its presence is checked).
  bool system_reason = false;
};

class WindowRefusalsTest : public MainWindowTest {
 protected:
  // Runs `command` on disk 1 with the case's inputs; `before` runs in the window first.
  void Check(const Refusal& r, int command, const std::function<void()>& before = nullptr) {
    SCOPED_TRACE(r.name);
    for (int answer : r.answers) platform_.QueueBoxAnswer(answer);
    platform_.QueueBoxAnswer((r.style & fw::kBoxYesNo) ? fw::kIdNo : fw::kIdOk);
    // A window busy with an operation is left through the exit button, which asks first
    // (a recovery refused before it started leaves the window idle: nothing is asked).
    if (r.busy && r.state != StateIdle) platform_.QueueBoxAnswer(fw::kIdYes);
    RunWindow(r.argument, [&](HeadlessWindow& w) {
      if (before) before();
      w.TypeText(IDC_FILE_NAME, r.file_name);
      w.Click(command);
      EXPECT_EQ(TransferState.load(), r.state);
      EXPECT_EQ(!w.IsItemEnabled(IDC_FILE_NAME), r.busy);
      EXPECT_EQ(w.ButtonImage(IDC_BROWSE_BUTTON), r.busy ? IDI_BROWSE_GREY : IDI_BROWSE);
      EXPECT_FALSE(w.TimerRunning(0) || w.TimerRunning(1));
      EXPECT_EQ(w.ItemText(IDC_STATUS), "");
      saw_boxes_ = platform_.boxes.size();
    });
    ASSERT_EQ(saw_boxes_, r.answers.size() + 1) << (platform_.boxes.empty() ? "" : platform_.boxes.back().text);
    const fw::MessageBoxRecord& box = platform_.boxes[r.answers.size()];
    if (r.system_reason) {
      EXPECT_EQ(box.text.rfind(r.text + "\n\n", 0), 0u) << box.text;
      EXPECT_GT(box.text.size(), r.text.size() + 2) << "no reason under the text";
    } else {
      EXPECT_EQ(box.text, r.text);
    }
    EXPECT_EQ(box.style, r.style);
    EXPECT_EQ(box.caption, (r.style & fw::kBoxIconMask) == fw::kBoxIconError ? "Error" : "Message");
    EXPECT_TRUE(platform_.left_open.empty());
  }

  size_t saw_boxes_ = 0;
};

// A refusal's box: the text of its string, a blank line and the reason.
std::string Refused(const std::string& text, const std::string& reason) {
  return text + "\n\n" + reason;
}

constexpr uint32_t kFailure = fw::kBoxIconError;
constexpr uint32_t kNotice = fw::kBoxIconInformation;
constexpr uint32_t kQuestion = fw::kBoxIconInformation | fw::kBoxYesNo;
// The question before a card is overwritten: a warning, No the default.
constexpr uint32_t kOverwriteCardQuestion =
    fw::kBoxIconWarning | fw::kBoxYesNo | fw::kBoxDefaultButton2;

TEST_F(WindowRefusalsTest, BackupStopsAtEachCheckWithItsBox) {
  const std::string size_1000 =
      FormatText(LoadText(IDS_INVALID_SIZE).c_str(), static_cast<unsigned long long>(1000));
  const Refusal cases[] = {
      {"overwrite refused", "", "", "C:\\old.bin", {}, LoadText(IDS_OVERWRITE_QUESTION),
       kQuestion, false, StateIdle},
      {"image on the card", "", "", "E:\\card.bin", {}, LoadText(IDS_SAME_DRIVE), kNotice,
       false, StateIdle},
      {"image on the card, lower case", "", "", "e:\\card.bin", {}, LoadText(IDS_SAME_DRIVE),
       kNotice, false, StateIdle},
      {"free space equal to the card", "volume D disk=0 type=fixed root=drive-d free=8388608\n",
       "", "D:\\card.bin", {},
       Refused(LoadText(IDS_INSUFFICIENT_SPACE),
               "Free space where the image file goes: 8,388,608 bytes; the card holds 8,388,608 "
               "bytes."),
       kFailure, false, StateIdle},
      {"empty file name", "", "", "", {}, LoadText(IDS_FILE_CANNOT_BE_CREATED), kFailure, false,
       StateIdle, true},
      // The default range cannot serve: the whole card is offered, and No is back to idle.
      {"card smaller than the default size, whole card declined", "", "", "C:\\new.bin", {},
       FormatText(LoadText(IDS_SMALL_CARD_WHOLE_CARD_QUESTION).c_str(),
                  "8.00MB (8,388,608 bytes)", "972.00MB (1,019,215,872 bytes)"),
       kQuestion, false, StateIdle},
      // A size the user gave is never offered another.
      {"size not a multiple of 512", "", "SIZE=1000", "C:\\new.bin", {}, size_1000, kFailure,
       false, StateIdle},
      {"size larger than any card", "", "SIZE=-512", "C:\\new.bin", {},
       Refused(LoadText(IDS_FILE_CANNOT_BE_CREATED),
               "The size given with SIZE= (18,446,744,073,709,551,104 bytes) is larger than the "
               "card (8,388,608 bytes)."),
       kFailure, false, StateIdle},
  };
  for (const Refusal& r : cases) {
    Install(testing::TwoCardManifest(kCardSize, r.extra_manifest));
    cards_->WriteFile("drive-c/old.bin", 0, {'o', 'l', 'd'});
    platform_.boxes.clear();
    Check(r, IDC_BACKUP_BUTTON);
    EXPECT_TRUE(cards_->ReadWholeFile("drive-c/old.bin") == std::vector<uint8_t>({'o', 'l', 'd'}))
        << r.name << ": the kept image was changed";
    EXPECT_FALSE(cards_->storage().FileExists("E:\\card.bin")) << r.name;
    EXPECT_FALSE(cards_->storage().FileExists("D:\\card.bin")) << r.name;
    // Nothing was made, and exit asked nothing.
    EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin")) << r.name;
    EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin.partial")) << r.name;
    EXPECT_FALSE(cards_->storage().FileExists("C:\\old.bin.partial")) << r.name;
    EXPECT_EQ(platform_.boxes.size(), r.answers.size() + 1) << r.name << ": exit asked";
  }
}

// Another program holds the card (another run of this one, say, writing it): both commands
// are refused at once with the box that says who holds it, before anything reads the card,
// asks, creates the image or lets go of a volume; the window stays idle.
TEST_F(WindowRefusalsTest, CardHeldByAnotherProgramIsRefusedBeforeAnythingElse) {
  Install(testing::TwoCardManifest(kCardSize));
  cards_->WriteFile("drive-c/image.bin", 0, testing::PatternBytes(1 << 20, 5));
  std::unique_ptr<DeviceHandle> other;
  auto hold_card = [&] {
    ASSERT_TRUE(cards_->storage().OpenDisk(1, &other).ok());
    ASSERT_TRUE(other->Lock().ok());
  };
  const std::string held =
      Refused(LoadText(IDS_DRIVE_IN_USE), LoadText(IDS_HELD_BY_OTHER_PROGRAM));
  const Refusal cases[] = {
      {"backup", "", "MODE=ALL", "C:\\new.bin", {}, held, kNotice, false, StateIdle},
      {"recovery", "", "MODE=ALL", "C:\\image.bin", {}, held, kNotice, false, StateIdle},
  };
  const int commands[] = {IDC_BACKUP_BUTTON, IDC_RECOVERY_BUTTON};
  for (size_t i = 0; i < 2; ++i) {
    platform_.boxes.clear();
    Check(cases[i], commands[i], hold_card);
    other.reset();
    EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin")) << cases[i].name;
    EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin.partial")) << cases[i].name;
  }
}

// Another backup (the command line, say) is writing the same image: the window refuses with
// its box before it writes anything, stays idle, and the other backup's file is left alone.
TEST_F(WindowRefusalsTest, ImageAnotherBackupIsWritingStopsTheBackupWithImageInUse) {
  Install(testing::TwoCardManifest(kCardSize));
  std::unique_ptr<ByteStream> other;
  auto other_backup = [&] {
    ASSERT_TRUE(cards_->storage()
                    .OpenImageFile("C:\\new.bin.partial", FileMode::CreateLocked, &other)
                    .ok());
    uint32_t written = 0;
    ASSERT_TRUE(other->Write("other", 5, &written).ok());
  };
  Check({"image in use", "", "MODE=ALL", "C:\\new.bin", {}, LoadText(IDS_IMAGE_IN_USE), kFailure,
         false, StateIdle, true},
        IDC_BACKUP_BUTTON, other_backup);
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/new.bin.partial") ==
              std::vector<uint8_t>({'o', 't', 'h', 'e', 'r'}));
  EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin"));
  EXPECT_EQ(ImageHandle, nullptr);
}

TEST_F(WindowRefusalsTest, RecoveryStopsAtEachCheckWithItsBox) {
  const std::string size_1000 =
      FormatText(LoadText(IDS_INVALID_SIZE).c_str(), static_cast<unsigned long long>(1000));
  const std::string question =
      FormatText(LoadText(IDS_RECOVERY_CONFIRM).c_str(),
                 "card.img (Simulated disk, 8.00MB, SD/MMC)", "1.00MB") +
      "\n\nVolumes on the card:\n  E\n\nEverything on the card will be erased: its partitions "
      "and every file on them.";
  // Every refusal comes before the first question: none is answered.
  const Refusal cases[] = {
      {"no such file", "", "", "C:\\none.bin", {}, LoadText(IDS_FILE_NOT_FOUND), kFailure,
       false, StateIdle},
      {"question answered No", "", "MODE=ALL", "C:\\image.bin", {}, question,
       kOverwriteCardQuestion, false, StateIdle},
      {"whole card declined", "", "", "C:\\image.bin", {},
       FormatText(LoadText(IDS_WRITE_WHOLE_CARD_QUESTION).c_str(),
                  FormatText(LoadText(IDS_CARD_BELOW_DEFAULT_RANGE).c_str(),
                             "8.00MB (8,388,608 bytes)", "972.00MB (1,019,215,872 bytes)")
                      .c_str(),
                  "8.00MB"),
       kQuestion, false, StateIdle},
      {"image larger than the card", "", "", "C:\\large.bin", {},
       Refused(LoadText(IDS_RECOVERY_TOO_LARGE),
               "The image (8,388,609 bytes) is larger than the card (8,388,608 bytes)."),
       kFailure, false, StateIdle},
      {"image on the card", "", "", "E:\\image.bin", {}, LoadText(IDS_SAME_DRIVE), kNotice,
       false, StateIdle},
      {"image on the card, lower case", "", "", "e:\\image.bin", {}, LoadText(IDS_SAME_DRIVE),
       kNotice, false, StateIdle},
      {"size not a multiple of 512", "", "SIZE=1000", "C:\\image.bin", {}, size_1000, kFailure,
       false, StateIdle},
      // With the card's last sector planned, an image that is not exactly the planned size
      // would not put its tail there: refused with the reason and what to do, never with a
      // figure that reads as the size the user gave.
      {"image shorter than planned with a tail", "", "SIZE=4194304", "C:\\image.bin", {},
       Refused(LoadText(IDS_IMAGE_WRONG_SIZE),
               FormatText(LoadText(IDS_REASON_IMAGE_NOT_PLANNED_SIZE).c_str(), 1048576ull, 512ull,
                          4194304ull)),
       kFailure, false, StateIdle},
      {"image larger than planned", "", "SIZE=524288", "C:\\image.bin", {},
       Refused(LoadText(IDS_RECOVERY_TOO_LARGE),
               FormatText(LoadText(IDS_REASON_IMAGE_LARGER_THAN_PLAN).c_str(), 1048576ull,
                          524288ull)),
       kFailure, false, StateIdle},
      {"image shorter than the tail", "", "SIZE=4194304", "C:\\tiny.bin", {},
       Refused(LoadText(IDS_IMAGE_WRONG_SIZE),
               FormatText(LoadText(IDS_REASON_IMAGE_SHORTER_THAN_TAIL).c_str(), 100ull, 512ull)),
       kFailure, false, StateIdle},
      // A name that says archive over bytes that are none: what it is, not a raw image.
      {"text file named like an archive", "", "MODE=ALL", "C:\\notes.zip", {},
       Refused(LoadText(IDS_IMAGE_NOT_USABLE),
               FormatText(LoadText(IDS_NOT_USABLE_NAME_SAYS_ARCHIVE).c_str(), ".zip",
                          LoadText(IDS_CONTENT_IS_TEXT).c_str())),
       kFailure, false, StateIdle},
  };
  for (const Refusal& r : cases) {
    Install(testing::TwoCardManifest(kCardSize));
    const std::vector<uint8_t> image = testing::PatternBytes(1 << 20, 5);
    cards_->WriteFile("drive-c/image.bin", 0, image);
    cards_->WriteFile("drive-e/image.bin", 0, image);
    cards_->WriteFile("drive-c/large.bin", kCardSize, {1});
    cards_->WriteFile("drive-c/tiny.bin", 0, testing::PatternBytes(100, 6));
    const std::string notes = "Card 7: check the boot partition\n";
    cards_->WriteFile("drive-c/notes.zip", 0, std::vector<uint8_t>(notes.begin(), notes.end()));
    platform_.boxes.clear();
    Check(r, IDC_RECOVERY_BUTTON);
    // Nothing was written to the card.
    EXPECT_TRUE(cards_->ReadWholeFile("card.img") == source_) << r.name;
    EXPECT_EQ(platform_.boxes.size(), r.answers.size() + 1) << r.name << ": exit asked";
  }
}

// A card whose lock switch is on: the recovery is refused before its question, with the
// reason, and nothing is written; the card can still be backed up.
TEST_F(WindowRefusalsTest, WriteProtectedCardIsRefusedBeforeTheQuestion) {
  const std::string size = std::to_string(kCardSize);
  Install("current-directory C:\\Work\n"
          "disk 0 file=system.img size=67108864\n"
          "volume C disk=0 type=fixed root=drive-c\n"
          "disk 1 file=card.img size=" + size + " removable=yes ejectable=yes read-only=yes\n"
          "volume E disk=1 type=removable root=drive-e\n");
  cards_->WriteFile("drive-c/image.bin", 0, testing::PatternBytes(1 << 20, 5));
  Check({"recovery", "", "MODE=ALL", "C:\\image.bin", {},
         Refused(LoadText(IDS_RECOVERY_FAILED), LoadText(IDS_REASON_WRITE_PROTECTED)), kFailure,
         false, StateIdle},
        IDC_RECOVERY_BUTTON);
  EXPECT_TRUE(cards_->ReadWholeFile("card.img") == source_) << "the card was written";

  RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
    w.TypeText(IDC_FILE_NAME, "C:\\copy.bin");
    w.Click(IDC_COMPRESS);  // a raw image, to compare with the card
    w.Click(IDC_BACKUP_BUTTON);
    RunToEnd(w, 0);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
  });
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/copy.bin") == source_) << "the backup is not the card";
}

// A size measured when the list was made never plans a command: a card swapped in its
// reader since then (here one twice as large for the backup, half as large for the
// recovery) is measured again and refused, and nothing is written.
TEST_F(WindowRefusalsTest, CardSwappedSinceListingIsMeasuredAgainAndRefused) {
  struct Swap {
    const char* name;
    int command;
    const char* file_name;
    uint64_t new_size;
    std::vector<int> answers;
  } swaps[] = {
      {"backup", IDC_BACKUP_BUTTON, "C:\\new.bin", 2 * kCardSize, {}},
      {"recovery", IDC_RECOVERY_BUTTON, "C:\\image.bin", kCardSize / 2, {}},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    Install(testing::TwoCardManifest(kCardSize));
    cards_->WriteFile("drive-c/image.bin", 0, source_);
    std::unique_ptr<StorageSystem> swapped;
    platform_.boxes.clear();
    const std::string before = FormatSizeText(kCardSize) + " (" + std::to_string(kCardSize) + " bytes)";
    const std::string now = FormatSizeText(swap.new_size) + " (" + std::to_string(swap.new_size) + " bytes)";
    const int failed = swap.command == IDC_BACKUP_BUTTON ? IDS_BACKUP_FAILED : IDS_RECOVERY_FAILED;
    Check({swap.name, "", "MODE=ALL", swap.file_name, swap.answers,
           Refused(LoadText(failed), FormatText(LoadText(IDS_REASON_DRIVE_CHANGED).c_str(),
                                                before.c_str(), now.c_str())),
           kFailure, false, StateIdle},
          swap.command, [&] {
            // Another card in the same reader: the manifest names another file and size.
            std::ofstream(cards_->Path("disks.conf"))
                << testing::TwoCardManifest(kCardSize)
                       .replace(testing::TwoCardManifest(kCardSize).find("card.img size=8388608"),
                                21, "swap.img size=" + std::to_string(swap.new_size));
            ASSERT_TRUE(OpenSimulatedStorage(cards_->folder(), &swapped).ok());
            SetStorage(swapped.get());
          });
    SetStorage(&cards_->storage());
    EXPECT_TRUE(cards_->ReadWholeFile("drive-c/image.bin") == source_) << "the kept image changed";
    EXPECT_FALSE(cards_->storage().FileExists("C:\\new.bin"));
    const std::vector<uint8_t> card = cards_->ReadWholeFile("swap.img");
    EXPECT_TRUE(std::all_of(card.begin(), card.end(), [](uint8_t b) { return b == 0; }))
        << "the swapped card was written";
  }
}

// After a refusal the window takes the next command at once: a refused recovery leaves
// both commands available, and the backup that follows runs to its end.
TEST_F(WindowRefusalsTest, RefusedCommandLeavesTheWindowReadyForTheNext) {
  Install(testing::TwoCardManifest(kCardSize));
  cards_->WriteFile("drive-c/image.bin", 0, testing::PatternBytes(1 << 20, 5));
  platform_.QueueBoxAnswer(fw::kIdOk);  // the refusal
  RunWindow("SIZE=1000", [&](HeadlessWindow& w) {
    w.TypeText(IDC_FILE_NAME, "C:\\image.bin");
    w.Click(IDC_RECOVERY_BUTTON);
    EXPECT_EQ(TransferState.load(), StateIdle);
    EXPECT_EQ(w.ButtonImage(IDC_BACKUP_BUTTON), IDB_BACKUP);
    EXPECT_EQ(w.ButtonImage(IDC_RECOVERY_BUTTON), IDB_RECOVERY);
    EXPECT_TRUE(w.IsItemEnabled(IDC_DRIVE_LIST));
  });
  ASSERT_EQ(platform_.boxes.size(), 1u) << "exit asked about an operation that never ran";

  platform_.boxes.clear();
  platform_.QueueBoxAnswer(fw::kIdOk);   // the image may not go onto the card itself
  platform_.QueueBoxAnswer(fw::kIdYes);  // the whole card
  RunWindow("", [&](HeadlessWindow& w) {
    w.TypeText(IDC_FILE_NAME, "E:\\copy.bin");
    w.Click(IDC_BACKUP_BUTTON);
    w.TypeText(IDC_FILE_NAME, "C:\\copy.bin");
    w.Click(IDC_COMPRESS);
    w.Click(IDC_BACKUP_BUTTON);
    RunToEnd(w, 0);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
  });
  EXPECT_TRUE(cards_->ReadWholeFile("drive-c/copy.bin") == source_)
      << "the whole card was not copied exactly";
}

}  // namespace
}  // namespace orvane
