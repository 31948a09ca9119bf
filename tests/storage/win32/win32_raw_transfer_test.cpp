// Risk: a raw backup or recovery on Windows loses or misplaces bytes where the copy does not
// fall on the sectors of the card: an SD card's 512-byte tail and a first part of a size that
// is a multiple of 512 only, on a card with 4096-byte sectors. The workers run as in the program,
// over Win32 image files and a Win32 disk handle whose "disk" is a file, in folders whose
// names an ANSI call would spell otherwise (Japanese, accented).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/operation_start.h"
#include "engine/transfer_geometry.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "storage/win32/win32_device.h"
#include "tests/storage/win32/win32_machine_storage.h"
#include "tests/storage/win32/win32_temp_folder.h"

namespace orvane {
namespace {

constexpr uint64_t kDiskSize = 4 << 20;
constexpr uint64_t kCopySize = (2 << 20) + 1536;  // whole 512-byte sectors, not 4096
// An SD card's plan: the first part, then the card's last 512 bytes.
constexpr uint64_t kFirstPart = kCopySize - 512;
constexpr uint64_t kTailOffset = kDiskSize - 512;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 7;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class Win32RawTransferTest : public ::testing::TestWithParam<testing::FolderName> {
 protected:
  void SetUp() override {
    ResetTransferState();
    SetStorage(storage_.get());
    std::wstring wide_folder;
    const std::string folder = folder_.Subfolder(GetParam(), &wide_folder);
    disk_path_ = folder + "\\card.img";
    image_path_ = folder + "\\image.bin";
    wide_disk_path_ = wide_folder + L"\\card.img";
    wide_image_path_ = wide_folder + L"\\image.bin";
    card_ = Pattern(kDiskSize, 1);
    testing::WriteWideFile(wide_disk_path_, card_);
  }
  void TearDown() override {
    ResetTransferState();
    SetStorage(nullptr);
  }

  // What the commands do before a worker starts, with a 4096-byte-sector disk handle: the
  // disk opened into DiskHandle and the job planned (start it with kind and sizes added).
  void Prepare() {
    HANDLE handle;
    Status s = OpenWin32Handle(disk_path_, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, &handle);
    ASSERT_TRUE(s.ok()) << s.message();
    DiskHandle = std::make_unique<Win32Device>(handle, disk_path_, 4096);
    job_.drive_size = kDiskSize;
    job_.card_kind = CardKindSd;
    job_.startup_mode = StartupModeSize;
    job_.startup_size = kCopySize;
    ASSERT_EQ(PlanTransfer(CardKindSd, StartupModeSize, kCopySize, kDiskSize, &job_.plan),
              PlanRefusal::None);
    ASSERT_EQ(job_.plan.planned_size, kCopySize);
    ASSERT_EQ(job_.plan.tail_size, 512u);
    job_.image_path = image_path_;
    job_.verify = true;
  }

  void ExpectSuccess(WorkerThread& thread, std::atomic<uint64_t>& counter) {
    thread.Wait();
    EXPECT_EQ(TransferFailed.load(), 0u) << LastWorkerError();
    EXPECT_EQ(counter.load(), 0u);
    DiskHandle.reset();
    ImageHandle.reset();
  }

  std::unique_ptr<StorageSystem> storage_ = testing::Win32MachineStorage();
  OperationJob job_;
  testing::TempFolder folder_;
  std::string disk_path_, image_path_;
  std::wstring wide_disk_path_, wide_image_path_;
  std::vector<uint8_t> card_;
};

TEST_P(Win32RawTransferTest, BackupOfPartialSectorsCopiesExactlyThePlannedBytes) {
  Prepare();
  job_.kind = OperationKind::Backup;
  Status s = storage_->OpenImageFile(image_path_, FileMode::CreateLocked, &ImageHandle);
  ASSERT_TRUE(s.ok()) << s.message();
  s = StartOperation(job_);
  ASSERT_TRUE(s.ok()) << s.message();
  ExpectSuccess(BackupThread, BackupRemaining);
  const std::vector<uint8_t> image = testing::ReadWideFile(wide_image_path_);
  ASSERT_EQ(image.size(), kCopySize);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kFirstPart, card_.begin()))
      << "first part differs";
  EXPECT_TRUE(std::equal(image.begin() + kFirstPart, image.end(), card_.begin() + kTailOffset))
      << "tail differs";
}

TEST_P(Win32RawTransferTest, RecoveryOfPartialSectorsKeepsTheRestOfTheCard) {
  const std::vector<uint8_t> image = Pattern(kCopySize, 2);
  testing::WriteWideFile(wide_image_path_, image);
  Prepare();
  job_.kind = OperationKind::Recovery;
  job_.image_size = kCopySize;
  Status s = StartOperation(job_);
  ASSERT_TRUE(s.ok()) << s.message();
  ExpectSuccess(RecoveryThread, RecoveryRemaining);
  const std::vector<uint8_t> card = testing::ReadWideFile(wide_disk_path_);
  ASSERT_EQ(card.size(), kDiskSize);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kFirstPart, card.begin()))
      << "first part not written";
  EXPECT_TRUE(std::equal(image.begin() + kFirstPart, image.end(), card.begin() + kTailOffset))
      << "tail not written";
  EXPECT_TRUE(std::equal(card.begin() + kFirstPart, card.begin() + kTailOffset,
                         card_.begin() + kFirstPart))
      << "bytes between the first part and the tail were changed";
}

INSTANTIATE_TEST_SUITE_P(FolderNames, Win32RawTransferTest,
                         ::testing::ValuesIn(testing::TestFolderNames()));

}  // namespace
}  // namespace orvane
