// Risk: an image file in a folder with a Japanese or accented name is made under another
// name, or not found, measured or deleted, because its UTF-8 path reaches an ANSI call that
// reads it in the system's code page; a path that is no UTF-8 at all names some other file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/storage_device.h"
#include "storage/win32/win32_text.h"
#include "storage/win32/windows_api.h"
#include "tests/storage/win32/win32_machine_storage.h"
#include "tests/storage/win32/win32_temp_folder.h"

namespace orvane {
namespace {

// Asks the system by the wide name, apart from the storage under test. If both its create and its
// lookup misread a path in the same way, the storage would still find its own file.
bool WideFileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts the current directory back, by its wide name.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard() {
    wchar_t buffer[MAX_PATH];
    // On success the returned count leaves out the closing NUL, so saved_ holds the path alone.
    saved_.assign(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
  }
  ~CurrentDirectoryGuard() { SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

// Each test instance gets its own storage and folder. The members go after the test body ends, so
// handles held in the body's local variables are closed before the folder is removed.
class Win32UnicodePathTest : public ::testing::TestWithParam<testing::FolderName> {
 protected:
  std::unique_ptr<StorageSystem> storage_ = testing::Win32MachineStorage();
  testing::TempFolder folder_;
};

TEST_P(Win32UnicodePathTest, ImageInTheFolderIsMadeReadMeasuredAndDeletedUnderItsName) {
  std::wstring wide_folder;
  const std::string path = folder_.Subfolder(GetParam(), &wide_folder) + "\\image.bin";
  const std::wstring wide_path = wide_folder + L"\\image.bin";

  std::vector<uint8_t> bytes(10000);
  // The factor 7 is odd, so the bytes run through all 256 values before they repeat: 3, 10, 17 and
  // so on, with byte 36 at 255 and byte 37 wrapping to 6. Data read from a slightly wrong offset
  // therefore does not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  std::unique_ptr<ByteStream> file;
  Status s = storage_->OpenImageFile(path, FileMode::CreateNew, &file);
  ASSERT_TRUE(s.ok()) << s.message();
  uint32_t moved = 0;
  ASSERT_TRUE(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &moved).ok());
  ASSERT_EQ(moved, bytes.size());
  // The write left the position at 10000, so moving back by 10000 from there reaches the start.
  ASSERT_TRUE(file->Seek(-static_cast<int64_t>(bytes.size()), SeekFrom::Current).ok());
  std::vector<uint8_t> back(bytes.size());
  s = file->Read(back.data(), static_cast<uint32_t>(back.size()), &moved);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(moved, bytes.size());
  EXPECT_TRUE(back == bytes);
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(WideFileExists(wide_path)) << "the file was made under another name";

  EXPECT_TRUE(storage_->FileExists(path));
  uint64_t length = 0;
  s = storage_->FileLength(path, &length);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(length, bytes.size());
  uint64_t free_bytes = 0;
  s = storage_->FreeSpace(path, &free_bytes);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_GT(free_bytes, 0u);

  s = storage_->OpenImageFile(path, FileMode::OpenExistingRead, &file);
  ASSERT_TRUE(s.ok()) << s.message();
  // Cleared so that the comparison cannot pass on bytes left from the first read.
  std::fill(back.begin(), back.end(), 0);
  ASSERT_TRUE(file->Read(back.data(), static_cast<uint32_t>(back.size()), &moved).ok());
  EXPECT_TRUE(back == bytes);
  // Windows can refuse to delete a file while a handle to it is open, so the handle goes first.
  file.reset();

  s = storage_->DeleteFile(path);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(WideFileExists(wide_path));
  EXPECT_FALSE(storage_->FileExists(path));
}

TEST_P(Win32UnicodePathTest, FailuresNameThePathAsGiven) {
  const std::string missing = folder_.Subfolder(GetParam()) + "\\missing.bin";
  uint64_t length = 0;
  Status s = storage_->FileLength(missing, &length);
  ASSERT_FALSE(s.ok());
  // A folder name garbled on the way would give 3, ERROR_PATH_NOT_FOUND, instead.
  EXPECT_EQ(s.code(), 2) << s.message();  // ERROR_FILE_NOT_FOUND: the folder was found
  // The message must hold the same UTF-8 bytes the caller passed, not a converted spelling.
  EXPECT_NE(s.message().find(missing), std::string::npos) << s.message();
}

TEST_P(Win32UnicodePathTest, CurrentDirectoryInTheFolderIsGivenInUtf8) {
  std::wstring wide_folder;
  const std::string folder = folder_.Subfolder(GetParam(), &wide_folder);
  // Declared inside the body so that the old directory is back before folder_ is destroyed:
  // Windows does not remove a folder that is a process's current directory.
  CurrentDirectoryGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryW(wide_folder.c_str()));
  EXPECT_EQ(storage_->CurrentDirectory(), folder);
  uint64_t free_bytes = 0;
  // No image.bin exists here. The relative path has to be resolved through the current directory,
  // and its folder is enough to measure the free space.
  Status s = storage_->FreeSpace("image.bin", &free_bytes);
  EXPECT_TRUE(s.ok()) << s.message();
  PathLocation location;
  ASSERT_TRUE(storage_->LocatePath("image.bin", &location).ok());
  // The volume is the drive letter alone, so a folder on C: must give "C". This needs the
  // temporary folder to lie on a lettered drive.
  EXPECT_EQ(location.volume, folder.substr(0, 1));
}

INSTANTIATE_TEST_SUITE_P(FolderNames, Win32UnicodePathTest, ::testing::ValuesIn(testing::TestFolderNames()));

TEST(Win32Text, TextsConvertBothWaysUnchanged) {
  for (const testing::FolderName& name : testing::TestFolderNames()) {
    EXPECT_EQ(Wide(name.utf8), name.wide) << name.utf8;
    std::wstring wide;
    ASSERT_TRUE(WidePath(name.utf8, &wide).ok()) << name.utf8;
    EXPECT_EQ(wide, name.wide);
    EXPECT_EQ(Utf8(name.wide), name.utf8);
  }
  // The length counts UTF-16 units: two for the pair and five for " card". The pair D83D DCBE is
  // the one character U+1F4BE, which takes four bytes in UTF-8.
  EXPECT_EQ(Utf8(L"\xD83D\xDCBE card", 7), "\xF0\x9F\x92\xBE card") << "a surrogate pair";
  EXPECT_EQ(Wide(""), L"");
  EXPECT_EQ(Utf8(L""), "");
}

// A Latin-1 byte (a path typed in the ANSI code page) or a NUL would make the system open a
// file of another name: such a path is refused and no file is made.
TEST(Win32Text, PathsThatAreNoUtf8AreRefusedBeforeTheSystemSeesThem) {
  testing::TempFolder folder;
  // E9 opens a three-byte sequence and C3 a two-byte one, but a full stop follows where a
  // continuation byte is due. The last name is given its length, 4 + 1 + 4 = 9, because the string
  // would otherwise end at the NUL.
  const std::string bad[] = {folder.File("caf\xE9.bin"), folder.File("card\xC3.bin"),
                             folder.File(std::string("card\0.bin", 9))};
  std::unique_ptr<StorageSystem> storage = testing::Win32MachineStorage();
  for (const std::string& path : bad) {
    std::wstring wide;
    EXPECT_FALSE(WidePath(path, &wide).ok());
    std::unique_ptr<ByteStream> file;
    Status s = storage->OpenImageFile(path, FileMode::CreateNew, &file);
    EXPECT_FALSE(s.ok());
    // A search from the back limited to position 0 matches just at the start, so this checks the
    // prefix of the message.
    EXPECT_EQ(s.message().rfind("open path ", 0), 0u) << s.message();
    uint64_t length = 0;
    EXPECT_FALSE(storage->FileLength(path, &length).ok());
    EXPECT_FALSE(storage->FileExists(path));
  }
  WIN32_FIND_DATAW found;
  // A file made by mistake would bear a name other than the one asked for, so the folder is
  // searched by pattern. With no match the call returns INVALID_HANDLE_VALUE.
  HANDLE search = FindFirstFileW((Wide(folder.path()) + L"\\*.bin").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a file was made";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

}  // namespace
}  // namespace orvane
