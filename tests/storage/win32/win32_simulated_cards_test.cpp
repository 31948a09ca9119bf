// Risk: the simulated cards (the demo cards, --simulate) cannot be opened, or a backup
// writes its image under another name, when their folder has a Japanese or accented name:
// their files are reached through std::filesystem and file streams, which read a narrow
// path in the ANSI code page on Windows. A raw and a compressed backup into the folder and
// their recovery onto a second card must give back the card's bytes. A device path is no
// image file here either.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/transfer_state.h"
#include "storage/simulated/simulated_storage.h"
#include "storage/win32/windows_api.h"
#include "tests/compressed/compressed_support.h"
#include "tests/storage/win32/win32_temp_folder.h"

namespace orvane {
namespace {

constexpr uint64_t kDiskSize = (24 << 20) + 4096;
constexpr uint64_t kCopySize = (9 << 20) + 1536;  // an SD plan: first part, then a tail
constexpr uint64_t kTail = 512;

const char kManifest[] =
    "disk 1 file=card.img size=25169920 removable=yes ejectable=yes\n"
    "volume E disk=1\n"
    "disk 2 file=target.img size=25169920 removable=yes ejectable=yes\n"
    "volume F disk=2\n";
static_assert(kDiskSize == 25169920);

class Win32SimulatedCardsTest : public ::testing::TestWithParam<testing::FolderName> {
 protected:
  void SetUp() override {
    ResetTransferState();
    folder_path_ = folder_.Subfolder(GetParam(), &wide_folder_);
    const std::string manifest = kManifest;
    testing::WriteWideFile(wide_folder_ + L"\\disks.conf",
                           std::vector<uint8_t>(manifest.begin(), manifest.end()));
    Status s = OpenSimulatedStorage(folder_path_, &storage_);
    ASSERT_TRUE(s.ok()) << s.message();
    SetStorage(storage_.get());
    card_ = testing::CardLikeBytes(kDiskSize, 3);
    testing::WriteWideFile(wide_folder_ + L"\\card.img", card_);
  }
  void TearDown() override {
    ResetTransferState();
    SetStorage(nullptr);
    storage_.reset();
  }

  testing::TempFolder folder_;
  std::string folder_path_;
  std::wstring wide_folder_;
  std::unique_ptr<StorageSystem> storage_;
  std::vector<uint8_t> card_;
};

TEST_P(Win32SimulatedCardsTest, BackupIntoTheFolderAndRecoveryFromItGiveBackTheCard) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    const std::string image = folder_path_ + (compressed ? "\\image.zip" : "\\image.bin");
    const std::wstring wide_image = wide_folder_ + (compressed ? L"\\image.zip" : L"\\image.bin");
    testing::Outcome outcome =
        testing::RunBackup(1, image, compressed, CardKindSd, StartupModeSize, kCopySize);
    ASSERT_FALSE(outcome.failed) << outcome.error;
    const std::vector<uint8_t> written = testing::ReadWideFile(wide_image);
    ASSERT_FALSE(written.empty()) << "the image was made under another name";
    if (!compressed) {
      EXPECT_TRUE(written == testing::ExpectedImage(card_, kCopySize, kTail));
    }

    testing::WriteWideFile(wide_folder_ + L"\\target.img", std::vector<uint8_t>(kDiskSize, 0));
    outcome = compressed ? testing::RunCompressedRecovery(2, image, CardKindSd, StartupModeSize,
                                                          kCopySize)
                         : testing::RunRecovery(2, image, false, CardKindSd, StartupModeSize,
                                                kCopySize);
    ASSERT_FALSE(outcome.failed) << outcome.error;
    const std::vector<uint8_t> target = testing::ReadWideFile(wide_folder_ + L"\\target.img");
    ASSERT_EQ(target.size(), kDiskSize);
    EXPECT_TRUE(std::equal(card_.begin(), card_.begin() + (kCopySize - kTail), target.begin()))
        << "first part differs";
    EXPECT_TRUE(std::equal(card_.end() - kTail, card_.end(), target.end() - kTail))
        << "tail differs";
    EXPECT_TRUE(storage_->DeleteFile(image).ok());
  }
}

TEST_P(Win32SimulatedCardsTest, DevicePathsAreRefusedAsImagePaths) {
  for (const char* path :
       {"\\\\.\\PhysicalDrive1", "\\\\.\\E:", "\\\\?\\GLOBALROOT\\Device\\Null", "NUL"}) {
    std::unique_ptr<ByteStream> file;
    for (FileMode mode : {FileMode::CreateNew, FileMode::OpenExistingRead}) {
      Status s = storage_->OpenImageFile(path, mode, &file);
      EXPECT_FALSE(s.ok()) << path;
      EXPECT_NE(s.message().find("names a device"), std::string::npos) << s.message();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FolderNames, Win32SimulatedCardsTest,
                         ::testing::ValuesIn(testing::TestFolderNames()));

}  // namespace
}  // namespace orvane
