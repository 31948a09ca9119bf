// Risk: an operation that starts with what an earlier one left in the transfer state (its
// sizes and plan, its failure, its cancel, its error text, its percentage), a counter that a
// poll reads at an earlier operation's value before the new worker has loaded it, or a worker
// thread that cannot start and leaves the window waiting for a counter nobody counts down.
#include <gtest/gtest.h>

#include <string>

#include "engine/image_file_probe.h"
#include "engine/operation_start.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "imageformat/image_probe.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::CardManifest;
using testing::Outcome;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDiskSize = 8 * MiB;
constexpr uint64_t kPlanned = 4 * MiB;  // an SD plan: first part, gap, 512-byte tail
constexpr uint64_t kEarlier = 4242 * 512;

// Disk 1 with data, and a raw and a compressed image of it made through the same plan.
class OperationStart : public ::testing::Test {
 protected:
  void SetUp() override {
    cards_.WriteFile("card.img", 0, PatternBytes(kDiskSize, 11));
    for (const bool compressed : {false, true}) {
      const Outcome made = testing::RunBackup(1, Image(compressed), compressed, CardKindSd,
                                              StartupModeSize, kPlanned);
      ASSERT_FALSE(made.failed) << made.error;
    }
  }

  std::string Image(bool compressed) const {
    return cards_.Path(compressed ? "image.zip" : "image.bin");
  }

  // The job a command would start, with the disk (and a backup's image file) taken for it.
  OperationJob Job(OperationKind kind, bool compressed, bool verify) {
    OperationJob job;
    job.kind = kind;
    job.compressed = compressed;
    job.verify = verify;
    job.drive_size = kDiskSize;
    job.card_kind = CardKindSd;
    job.startup_mode = StartupModeSize;
    job.startup_size = kPlanned;
    EXPECT_EQ(PlanTransfer(job.card_kind, job.startup_mode, job.startup_size, job.drive_size,
                           &job.plan),
              PlanRefusal::None);
    EXPECT_NE(job.plan.tail_size, 0u);
    EXPECT_NE(job.plan.gap_size, 0u);
    if (kind == OperationKind::Backup) {
      job.image_path = cards_.Path("new.img");
      const Status created =
          Storage().OpenImageFile(job.image_path, FileMode::CreateLocked, &ImageHandle);
      EXPECT_TRUE(created.ok()) << created.message();
    } else {
      job.image_path = Image(compressed);
      ZipRecord record{};
      uint64_t offset = 0;
      EXPECT_EQ(ProbeImageFile(Storage(), job.image_path, &record, &offset), compressed);
      job.image_size = compressed ? record.uncompressed_size : kPlanned;
      job.compressed_size = compressed ? record.compressed_size : 0;
      job.compressed_offset = compressed ? offset : 0;
    }
    EXPECT_TRUE(Storage().OpenDisk(1, &DiskHandle).ok());
    EXPECT_TRUE(DiskHandle && DiskHandle->Lock().ok());
    return job;
  }

  SimulatedCards cards_{CardManifest(kDiskSize)};
};

bool IsBackup(const OperationJob& job) { return job.kind == OperationKind::Backup; }
std::atomic<uint64_t>& CounterOf(const OperationJob& job) {
  return IsBackup(job) ? BackupRemaining : RecoveryRemaining;
}
Outcome WaitForWorker(const OperationJob& job) {
  return IsBackup(job) ? testing::WaitForBackup() : testing::WaitForRecovery();
}

// What an earlier operation of any kind may have left behind: every field set, failed,
// cancelled, with an error text and a percentage shown.
void LeaveEarlierOperation() {
  TransferState = StateFinished;
  TransferFailed = 1;
  CancelEvent.Set();
  LastPercent = 57;
  RecordWorkerError(Status::Error("the earlier operation failed"));
  ImagePath = "earlier.img";
  for (auto* field : {&DriveSize, &BackupSize, &RecoverySize, &TailSize, &GapSize, &ImageSize,
                      &CompressedSize, &CompressedOffset, &StartupSize, &BackupRemaining,
                      &RecoveryRemaining}) {
    field->store(kEarlier);
  }
  CardKind = CardKindCFast;
  StartupMode = StartupModeAll;
}

// Ends a worker held at its check point as a cancel does, and waits for it.
Outcome CancelHeldWorker(const OperationJob& job) {
  CounterOf(job) = 0;
  CancelEvent.Set();
  TransferPaused = 0;
  return WaitForWorker(job);
}

struct StartCase {
  const char* name;
  OperationKind kind;
  bool compressed;
  bool verify;
};

const StartCase kStarts[] = {
    {"RawBackup", OperationKind::Backup, false, true},
    {"CompressedBackup", OperationKind::Backup, true, false},
    {"RawRecovery", OperationKind::Recovery, false, false},
    {"CompressedRecovery", OperationKind::Recovery, true, true},
};

TEST_F(OperationStart, CounterIsLoadedFirstAndNothingOfAnEarlierOperationLeaks) {
  for (const StartCase& c : kStarts) {
    SCOPED_TRACE(c.name);
    const OperationJob job = Job(c.kind, c.compressed, c.verify);
    LeaveEarlierOperation();
    VerifyEnabled = c.verify ? 0 : 1;
    // Held at its first check point, the worker moves nothing while the state is looked at.
    TransferPaused = 1;
    const uint64_t since = GatePausedPolls();

    const Status started = StartOperation(job);
    // Read at once: a counter loaded only by the worker would still be the earlier one's.
    const uint64_t counter = CounterOf(job).load();
    ASSERT_TRUE(started.ok()) << started.message();
    EXPECT_EQ(counter, IsBackup(job) ? kDiskSize : kPlanned);

    EXPECT_EQ(TransferState.load(), IsBackup(job) ? StateBackup : StateRecovery);
    EXPECT_EQ(TransferFailed.load(), 0u);
    EXPECT_FALSE(CancelEvent.IsSet());
    EXPECT_EQ(LastPercent.load(), 0);
    EXPECT_EQ(LastWorkerError(), "");
    EXPECT_EQ(ImagePath, job.image_path);
    EXPECT_EQ(VerifyEnabled.load(), c.verify ? 1u : 0u);
    EXPECT_EQ(DriveSize.load(), kDiskSize);
    EXPECT_EQ(BackupSize.load(), IsBackup(job) ? kPlanned : 0u);
    EXPECT_EQ(RecoverySize.load(), IsBackup(job) ? 0u : kPlanned);
    EXPECT_EQ(TailSize.load(), job.plan.tail_size);
    EXPECT_EQ(GapSize.load(), job.plan.gap_size);
    EXPECT_EQ(ImageSize.load(), job.image_size);
    EXPECT_EQ(CompressedSize.load(), job.compressed_size);
    EXPECT_EQ(CompressedOffset.load(), job.compressed_offset);
    EXPECT_EQ(CardKind.load(), CardKindSd);
    EXPECT_EQ(StartupMode.load(), StartupModeSize);
    EXPECT_EQ(StartupSize.load(), kPlanned);

    // The worker took this job as its own: it holds still at the pause with the full count.
    ASSERT_TRUE(testing::WaitUntilHeldByPause(since));
    EXPECT_EQ(CounterOf(job).load(), counter);
    const Outcome ended = CancelHeldWorker(job);
    EXPECT_TRUE(ended.failed) << "a cancelled operation never ends as a success";
    EXPECT_EQ(ended.counter, 0u);
  }
}

// A worker thread that is not waited for keeps its kind's thread taken: the next start of
// that kind cannot start a thread, which is what a system out of threads answers too.
TEST_F(OperationStart, ThreadThatCannotStartEndsTheOperationFailedWithTheCounterZero) {
  for (const StartCase& c : kStarts) {
    SCOPED_TRACE(c.name);
    const OperationJob first = Job(c.kind, c.compressed, c.verify);
    TransferPaused = 1;
    ASSERT_TRUE(StartOperation(first).ok());
    CounterOf(first) = 0;
    CancelEvent.Set();
    TransferPaused = 0;
    WorkerThread& thread = IsBackup(first) ? BackupThread : RecoveryThread;
    ASSERT_TRUE(testing::WaitUntil([&] { return thread.Ended(); }));

    const Status started = StartOperation(first);
    EXPECT_FALSE(started.ok());
    EXPECT_EQ(TransferFailed.load(), 1u);
    EXPECT_EQ(CounterOf(first).load(), 0u) << "a window would wait for this counter forever";
    EXPECT_EQ(LastWorkerError(), started.message());
    EXPECT_FALSE(started.message().empty());
    WaitForWorker(first);
  }
}

}  // namespace
}  // namespace orvane
