// Risk: the drive queries that decide which disks may be written answer wrongly on Windows:
// a current-directory drive not excluded (so its disk could be overwritten), drive types
// or free space taken from the wrong volume, bad names accepted. Runs against the drives the
// system (or Wine) has: C: always, others as they come.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "storage/storage_device.h"
#include "storage/win32/windows_api.h"
#include "tests/storage/win32/win32_machine_storage.h"

namespace orvane {
namespace {

// Checks the storage system's answers about drives against the Win32 calls themselves and against
// fixed expectations for C:. The fixture gives each test its own storage system and picks letters
// from the machine's drives, so parts that need a second fixed drive or an unused letter are
// skipped where there is none. The current directory belongs to the whole process, so tests that
// change it first create a guard whose destructor puts the saved one back, even when a failed
// ASSERT or a skip leaves the test early.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard() {
    char buffer[MAX_PATH];
    saved_.assign(buffer, GetCurrentDirectoryA(MAX_PATH, buffer));
  }
  ~CurrentDirectoryGuard() { SetCurrentDirectoryA(saved_.c_str()); }

 private:
  std::string saved_;
};

class Win32DriveQueriesTest : public ::testing::Test {
 protected:
  // A drive other than C: of a type that has a root folder, or 0.
  char OtherFixedDrive() {
    for (const std::string& name : storage_->VolumeNames()) {
      if (name != "C" && storage_->GetDriveType(name) == DriveType::Fixed) return name[0];
    }
    return 0;
  }
  // A letter no drive has.
  char MissingDrive() {
    // Tries Y down to D. A result of 0 means all of these are taken, and callers then leave out
    // their missing-drive checks.
    const auto names = storage_->VolumeNames();
    for (char c = 'Y'; c > 'C'; --c) {
      if (std::find(names.begin(), names.end(), std::string(1, c)) == names.end()) return c;
    }
    return 0;
  }

  std::unique_ptr<StorageSystem> storage_ = testing::Win32MachineStorage();
};

TEST_F(Win32DriveQueriesTest, VolumeNamesAreTheLettersOfTheLogicalDrives) {
  const DWORD mask = GetLogicalDrives();
  std::vector<std::string> expected;
  for (int n = 0; n < 26; ++n) {
    // Bit n stands for the letter 'A' + n, so a mask of 12 (bits 2 and 3) gives C and D, in
    // alphabetical order.
    if (mask & (1u << n)) expected.push_back(std::string(1, static_cast<char>('A' + n)));
  }
  EXPECT_EQ(storage_->VolumeNames(), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "C"), expected.end());
}

TEST_F(Win32DriveQueriesTest, DriveTypesOfPresentMissingAndMalformedDrives) {
  EXPECT_EQ(storage_->GetDriveType("C"), DriveType::Fixed);
  EXPECT_EQ(storage_->GetDriveType("c:"), DriveType::Fixed);
  if (char missing = MissingDrive()) {
    EXPECT_EQ(storage_->GetDriveType(std::string(1, missing)), DriveType::NoRootDir);
  }
  for (const char* bad : {"", "CC", "1", "C:\\"}) {
    EXPECT_EQ(storage_->GetDriveType(bad), DriveType::NoRootDir) << bad;
  }
}

TEST_F(Win32DriveQueriesTest, CurrentDirectorysDriveIsExcludedWhateverItsCase) {
  CurrentDirectoryGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\windows"));
  EXPECT_EQ(storage_->ExcludedVolumeNames(), std::vector<std::string>{"C"});
  const char other = OtherFixedDrive();
  if (other == 0) GTEST_SKIP() << "no second fixed drive";
  const std::string lower_root = std::string(1, static_cast<char>(other - 'A' + 'a')) + ":\\";
  ASSERT_TRUE(SetCurrentDirectoryA(lower_root.c_str()));
  // C stays excluded although the current directory has left it, and the other drive is reported
  // in upper case.
  EXPECT_EQ(storage_->ExcludedVolumeNames(), (std::vector<std::string>{"C", std::string(1, other)}));
}

TEST_F(Win32DriveQueriesTest, RelativePathsLieOnTheCurrentDirectorysDrive) {
  CurrentDirectoryGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\windows"));
  EXPECT_EQ(storage_->CurrentDirectory(), "C:\\windows");
  PathLocation location;
  ASSERT_TRUE(storage_->LocatePath("image.bin", &location).ok());
  EXPECT_EQ(location.volume, "C");
  // -1 stands for no disk number, and 0 to 9 is the range OpenDisk accepts.
  EXPECT_GE(location.disk_number, -1);
  EXPECT_LE(location.disk_number, 9);
  ASSERT_TRUE(storage_->LocatePath("e:\\images\\card.bin", &location).ok());
  EXPECT_EQ(location.volume, "E");
  // A network share has no drive letter, so the volume is empty and the disk number is -1.
  ASSERT_TRUE(storage_->LocatePath("\\\\server\\share\\card.bin", &location).ok());
  EXPECT_EQ(location.volume, "");
  EXPECT_EQ(location.disk_number, -1);
}

TEST_F(Win32DriveQueriesTest, FreeSpaceIsTheCallersFreeSpaceOfTheImagesVolume) {
  CurrentDirectoryGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\windows"));
  ULARGE_INTEGER expected;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &expected, nullptr, nullptr));
  const uint64_t tolerance = 64ull << 20;  // other programs write meanwhile
  // An absolute, a relative and a root-relative path all resolve to C: here; the last one's
  // folders need not exist.
  for (const char* path : {"C:\\Drive.bin", "image.bin", "\\images\\none\\image.bin"}) {
    uint64_t free_bytes = 0;
    Status s = storage_->FreeSpace(path, &free_bytes);
    ASSERT_TRUE(s.ok()) << path << ": " << s.message();
    EXPECT_GT(free_bytes, 0u) << path;
    // Both values are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    EXPECT_LT(free_bytes > expected.QuadPart ? free_bytes - expected.QuadPart
                                             : expected.QuadPart - free_bytes,
              tolerance)
        << path;
  }
  if (char missing = MissingDrive()) {
    uint64_t free_bytes = 0;
    EXPECT_FALSE(storage_->FreeSpace(std::string(1, missing) + ":\\image.bin", &free_bytes).ok());
  }
}

TEST_F(Win32DriveQueriesTest, DisksAndVolumesOutsideTheirNamesAreRefused) {
  std::unique_ptr<DeviceHandle> handle;
  for (int number : {-1, 10, 12}) {
    Status s = storage_->OpenDisk(number, &handle);
    EXPECT_FALSE(s.ok()) << number;
    // The range in the message shows that the number itself was refused, not that a disk failed to
    // open.
    EXPECT_NE(s.message().find("0 to 9"), std::string::npos) << s.message();
  }
  for (const char* name : {"", "EE", "1", "E:\\", "\\\\.\\E:"}) {
    EXPECT_FALSE(storage_->OpenVolume(name, Access::Read, &handle).ok()) << name;
  }
  if (char missing = MissingDrive()) {
    // The name is well formed, so this failure has to come from Windows and carry its error code.
    Status s = storage_->OpenVolume(std::string(1, missing), Access::ReadWrite, &handle);
    EXPECT_FALSE(s.ok());
    EXPECT_GT(s.code(), 0) << "the Win32 error is kept: " << s.message();
  }
}

}  // namespace
}  // namespace orvane
