// Risk: the window freezes for ever when Exit is pressed as a worker moves its last bytes
// (the card stays claimed, a compressed image unfinished), or freezes without a word while
// the card has stopped answering, or closes before the worker has let go of the card.
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/simulated/simulated_storage.h"
#include "tests/support/watchdog.h"
#include "ui/archive_entry.h"
#include "ui/command_support.h"
#include "ui/main_window_fixture.h"

namespace orvane {
namespace {

using fw::HeadlessWindow;
using testing::MainWindowTest;
using testing::Watchdog;

constexpr uint64_t MiB = 1ull << 20;
constexpr uint64_t kCardSize = 48 * MiB;  // three chunks
// Far longer than any scenario here takes; a deadlock fails the test instead of hanging it.
constexpr std::chrono::seconds kDeadlock{180};

enum class Kind { RawBackup, CompressedBackup, RawRecovery, CompressedRecovery };

bool IsRecovery(Kind kind) { return kind == Kind::RawRecovery || kind == Kind::CompressedRecovery; }

class StuckCardTest : public MainWindowTest {
 protected:
  // The cards with `fault`; for a recovery the image on C:, a raw copy of disk 1 or a
  // compressed backup of it made through the window.
  void Prepare(Kind kind, const std::string& fault) {
    Install(testing::TwoCardManifest(kCardSize, fault + "\n"));
    if (kind == Kind::RawRecovery) cards_->WriteFile("drive-c/image.bin", 0, source_);
    if (kind == Kind::CompressedRecovery) {
      RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
        w.TypeText(IDC_FILE_NAME, "C:\\image.zip");
        w.Click(IDC_BACKUP_BUTTON);
        RunToEnd(w, BackupTimer);
      });
      ASSERT_TRUE(cards_->storage().FileExists("C:\\image.zip"));
    }
    platform_.boxes.clear();
    if (IsRecovery(kind)) platform_.QueueBoxAnswer(fw::kIdYes);  // write the card
  }

  // A backup of the whole of disk 1 (raw or compressed), or a recovery onto disk 2.
  static void Start(HeadlessWindow& w, Kind kind) {
    if (kind == Kind::RawBackup) w.Click(IDC_COMPRESS);
    if (IsRecovery(kind)) {
      w.SelectComboItem(IDC_DRIVE_LIST, ItemOfDisk(w, 2));
      w.TypeText(IDC_FILE_NAME, kind == Kind::RawRecovery ? "C:\\image.bin" : "C:\\image.zip");
      w.Click(IDC_RECOVERY_BUTTON);
    } else {
      w.Click(IDC_BACKUP_BUTTON);
    }
  }

  // The operation completed: the image holds the card, or the card the image.
  void ExpectCompleted(Kind kind) {
    switch (kind) {
      case Kind::RawBackup:
        EXPECT_TRUE(cards_->ReadWholeFile("drive-c/Drive.bin") == source_);
        break;
      case Kind::CompressedBackup:
        EXPECT_TRUE(testing::UnzipOnlyEntry(cards_->Path("drive-c/Drive.bin")) == source_)
            << "the archive was left unfinished";
        break;
      case Kind::RawRecovery:
      case Kind::CompressedRecovery:
        EXPECT_TRUE(cards_->ReadWholeFile("blank.img") == source_);
        break;
    }
  }
};

// Exit is pressed while the worker moves its last bytes: a stall holds that transfer until
// the question is open, so the worker is past its last check point when the pause comes.
// Under the question the timer ticks on and must end the operation, never wait on a worker
// that a pause could hold.
struct LastBytes {
  const char* name;
  Kind kind;
  const char* fault;
  const char* stall;
  bool counter_zero_at_exit;  // the worker is alive with its counter already at zero
  int answer;
};

const LastBytes kLastBytes[] = {
    {"raw backup: the last chunk's write", Kind::RawBackup,
     "fault image stall-write-at=41943040", "stalled-image", false, fw::kIdNo},
    {"compressed backup: the last chunk's read", Kind::CompressedBackup,
     "fault disk=1 stall-read-at=41943040", "stalled-disk-1", false, fw::kIdYes},
    {"compressed backup: the archive written after the last read", Kind::CompressedBackup,
     "fault image stall-write-at=41943040", "stalled-image", true, fw::kIdNo},
    {"raw recovery: the card's start, written last", Kind::RawRecovery,
     "fault disk=2 stall-write-at=0", "stalled-disk-2", false, fw::kIdYes},
    {"compressed recovery: the card's start, written last", Kind::CompressedRecovery,
     "fault disk=2 stall-write-at=0", "stalled-disk-2", false, fw::kIdNo},
};

TEST_F(StuckCardTest, ExitAsTheLastBytesMoveEndsTheOperationUnderTheQuestion) {
  for (const LastBytes& c : kLastBytes) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(kDeadlock, c.name);
    Prepare(c.kind, c.fault);
    const bool recovery = IsRecovery(c.kind);
    const int timer = recovery ? RecoveryTimer : BackupTimer;
    const std::atomic<uint64_t>& counter = recovery ? RecoveryRemaining : BackupRemaining;
    HeadlessWindow* window = nullptr;
    platform_.QueueBoxAction([&](const fw::MessageBoxRecord&) {
      // The worker is held: a tick shows progress or, at zero, looks and goes on.
      EXPECT_TRUE(window->FireTimer(timer));
      EXPECT_TRUE(window->TimerRunning(timer)) << "the end was handled before the worker's";
      cards_->ReleaseStall(c.stall);
      EXPECT_TRUE(testing::WaitUntil([&] { return counter.load() == 0; }))
          << "a pause held the worker before its last bytes";
      RunToEnd(*window, timer);
      return c.answer;
    });
    RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
      window = &w;
      Start(w, c.kind);
      ASSERT_TRUE(cards_->WaitForStall(c.stall));
      if (c.counter_zero_at_exit) {
        ASSERT_EQ(counter.load(), 0u);
      }
      w.Click(IDC_EXIT_BUTTON);
      EXPECT_EQ(TransferState.load(), StateFinished);
      EXPECT_EQ(w.Ended(), c.answer == fw::kIdYes);
    });
    // The question and the final notice, nothing else (no failure).
    const size_t first = recovery ? 1 : 0;
    ASSERT_EQ(platform_.boxes.size(), first + 2);
    EXPECT_EQ(platform_.boxes[first].text,
              LoadText(recovery ? IDS_STOP_RECOVERY_QUESTION : IDS_STOP_BACKUP_QUESTION));
    // The outcome of the operation, then the final notice.
    EXPECT_NE(platform_.boxes[first + 1].text.find("\n\nQuit the application"), std::string::npos)
        << platform_.boxes[first + 1].text;
    ExpectCompleted(c.kind);
    EXPECT_EQ(DiskHandle, nullptr) << "the card is still claimed";
  }
}

// Exit is answered Yes while the card does not answer at all: the window says that it is
// cancelling and stays responsive; once the card answers, the worker ends and the window
// lets go of the card and closes.
struct Stuck {
  const char* name;
  Kind kind;
  const char* fault;
  const char* stall;
};

const Stuck kStuck[] = {
    {"raw backup", Kind::RawBackup, "fault disk=1 stall-read-at=0", "stalled-disk-1"},
    {"compressed backup", Kind::CompressedBackup, "fault disk=1 stall-read-at=0", "stalled-disk-1"},
    {"raw recovery", Kind::RawRecovery, "fault disk=2 stall-write-at=1048576", "stalled-disk-2"},
    {"compressed recovery", Kind::CompressedRecovery, "fault disk=2 stall-write-at=1048576",
     "stalled-disk-2"},
};

TEST_F(StuckCardTest, ExitWhileTheCardIsStuckSaysCancellingAndClosesOnceItAnswers) {
  for (const Stuck& c : kStuck) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(kDeadlock, c.name);
    Prepare(c.kind, c.fault);
    const bool recovery = IsRecovery(c.kind);
    platform_.QueueBoxAnswer(fw::kIdYes);  // stop
    RunWindow("MODE=ALL", [&](HeadlessWindow& w) {
      Start(w, c.kind);
      ASSERT_TRUE(cards_->WaitForStall(c.stall));
      w.Click(IDC_EXIT_BUTTON);
      EXPECT_FALSE(w.Ended());
      EXPECT_EQ(w.ItemText(IDC_STATUS), LoadText(IDS_CANCELLING));
      EXPECT_FALSE(w.TimerRunning(recovery ? RecoveryTimer : BackupTimer));
      EXPECT_TRUE(w.FireTimer(CancelTimer));
      EXPECT_FALSE(w.Ended()) << "closed while the worker still holds the card";
      w.Click(IDC_EXIT_BUTTON);  // pressed again: nothing more is asked
      EXPECT_FALSE(w.Ended());
      EXPECT_TRUE(cards_->StallHolds(c.stall));
      cards_->ReleaseStall(c.stall);
      RunCancelToEnd(w);
    });
    const size_t first = recovery ? 1 : 0;
    // The question, then what the stop left: no image, or a card to write again.
    ASSERT_EQ(platform_.boxes.size(), first + 2) << "the question and the stop's box";
    EXPECT_EQ(platform_.boxes.back().text,
              recovery ? LoadText(IDS_RECOVERY_STOPPED) + "\n\n" + LoadText(IDS_CARD_INCOMPLETE)
                       : LoadText(IDS_BACKUP_STOPPED_NO_IMAGE));
    EXPECT_EQ(cards_->storage().FileExists("C:\\Drive.bin"), false);
    if (recovery) {
      const char* image = c.kind == Kind::RawRecovery ? "C:\\image.bin" : "C:\\image.zip";
      EXPECT_TRUE(cards_->storage().FileExists(image));
    }
    EXPECT_TRUE(SimulatedMediumEjected(cards_->storage(), recovery ? 2 : 1));
    EXPECT_EQ(DiskHandle, nullptr);
    EXPECT_EQ(VolumeHandle, nullptr);
  }
}

}  // namespace
}  // namespace orvane
