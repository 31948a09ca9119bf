// Risk: an image file written, read back, measured, renamed or deleted wrongly through the
// Win32 calls: lost or misplaced bytes, a verification read that sees the cache, a device
// taken for an image file, a second writer let in, a failure reported as success.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "storage/storage_device.h"
#include "storage/win32/win32_file.h"
#include "tests/storage/win32/win32_machine_storage.h"
#include "tests/storage/win32/win32_temp_folder.h"

namespace orvane {
namespace {

struct AlignedBuffer {
  explicit AlignedBuffer(size_t size)
      : data(static_cast<uint8_t*>(_aligned_malloc(size, kDirectAlignment))), size(size) {}
  ~AlignedBuffer() { _aligned_free(data); }
  uint8_t* data;
  size_t size;
};

void Fill(uint8_t* data, size_t size, uint32_t seed) {
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 131 + seed * 7) >> 3);
}

class Win32ImageFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<StorageSystem> storage_ = testing::Win32MachineStorage();
  testing::TempFolder folder_;
};

TEST_F(Win32ImageFileTest, WrittenBytesReadBackAfterSeekingAndFileHasTheirLength) {
  const std::string path = folder_.File("image.bin");
  std::unique_ptr<ByteStream> file;
  Status s = storage_->OpenImageFile(path, FileMode::CreateNew, &file);
  ASSERT_TRUE(s.ok()) << s.message();
  AlignedBuffer written(1 << 20), read(1 << 20);
  Fill(written.data, written.size, 1);
  uint32_t moved = 0;
  ASSERT_TRUE(file->Write(written.data, 1 << 20, &moved).ok());
  ASSERT_EQ(moved, 1u << 20);
  ASSERT_TRUE(file->Write(written.data, 1000, &moved).ok());  // an unaligned tail
  ASSERT_EQ(moved, 1000u);

  // The verification step: back over the block just written, read it, compare.
  uint64_t position = 0;
  ASSERT_TRUE(file->Seek(-1000 - (1 << 20), SeekFrom::Current, &position).ok());
  EXPECT_EQ(position, 0u);
  ASSERT_TRUE(file->Read(read.data, 1 << 20, &moved).ok());
  EXPECT_EQ(moved, 1u << 20);
  EXPECT_TRUE(dynamic_cast<Win32ImageFile*>(file.get())->last_read_uncached())
      << "an aligned read-back after writing must not come from the cache";
  EXPECT_EQ(std::memcmp(read.data, written.data, 1 << 20), 0);
  ASSERT_TRUE(file->Read(read.data, 4096, &moved).ok());
  EXPECT_EQ(moved, 1000u) << "a read across the end gives the bytes up to the end";
  EXPECT_EQ(std::memcmp(read.data, written.data, 1000), 0);
  ASSERT_TRUE(file->Read(read.data, 4096, &moved).ok());
  EXPECT_EQ(moved, 0u) << "a read at the end gives nothing";

  // An unaligned read-back after writing is flushed first and still right.
  ASSERT_TRUE(file->Seek(12345, SeekFrom::Begin).ok());
  ASSERT_TRUE(file->Read(read.data + 1, 777, &moved).ok());
  EXPECT_EQ(moved, 777u);
  EXPECT_EQ(std::memcmp(read.data + 1, written.data + 12345, 777), 0);

  ASSERT_TRUE(file->Flush().ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_FALSE(file->Close().ok()) << "a second close must fail";
  EXPECT_FALSE(file->Read(read.data, 512, &moved).ok()) << "a closed handle must not read";

  uint64_t length = 0;
  ASSERT_TRUE(storage_->FileLength(path, &length).ok());
  EXPECT_EQ(length, (1u << 20) + 1000u);
  EXPECT_TRUE(storage_->FileExists(path));
}

TEST_F(Win32ImageFileTest, CreateNewReplacesAnExistingImageWithAnEmptyFile) {
  const std::string path = folder_.File("old.bin");
  std::unique_ptr<ByteStream> file;
  uint32_t moved = 0;
  uint8_t bytes[600] = {1, 2, 3};
  ASSERT_TRUE(storage_->OpenImageFile(path, FileMode::CreateNew, &file).ok());
  ASSERT_TRUE(file->Write(bytes, sizeof bytes, &moved).ok());
  file.reset();
  ASSERT_TRUE(storage_->OpenImageFile(path, FileMode::CreateNew, &file).ok());
  file.reset();
  uint64_t length = 1;
  ASSERT_TRUE(storage_->FileLength(path, &length).ok());
  EXPECT_EQ(length, 0u);
}

TEST_F(Win32ImageFileTest, ImageOpenedForReadingRefusesWritesAndReadsWhatWasWritten) {
  const std::string path = folder_.File("image.bin");
  std::unique_ptr<ByteStream> file;
  uint8_t bytes[1500], back[1500];
  Fill(bytes, sizeof bytes, 9);
  uint32_t moved = 0;
  ASSERT_TRUE(storage_->OpenImageFile(path, FileMode::CreateNew, &file).ok());
  ASSERT_TRUE(file->Write(bytes, sizeof bytes, &moved).ok());
  ASSERT_TRUE(file->Close().ok());

  ASSERT_TRUE(storage_->OpenImageFile(path, FileMode::OpenExistingRead, &file).ok());
  Status s = file->Write(bytes, 10, &moved);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(moved, 0u);
  ASSERT_TRUE(file->Seek(500, SeekFrom::Begin).ok());
  ASSERT_TRUE(file->Read(back, 1000, &moved).ok());
  ASSERT_EQ(moved, 1000u);
  EXPECT_EQ(std::memcmp(back, bytes + 500, 1000), 0);
  EXPECT_FALSE(file->Seek(-2000, SeekFrom::Current).ok()) << "no seek before the start";
}

TEST_F(Win32ImageFileTest, FailuresCarryTheSystemsTextAndLeaveNothingBehind) {
  const std::string missing = folder_.File("missing.bin");
  std::unique_ptr<ByteStream> file;
  Status s = storage_->OpenImageFile(missing, FileMode::OpenExistingRead, &file);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.code(), 2) << s.message();  // ERROR_FILE_NOT_FOUND
  EXPECT_NE(s.message().find(missing), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("(error 2)"), std::string::npos) << s.message();
  EXPECT_EQ(s.message().find("Windows error"), std::string::npos)
      << "the system's own text is expected: " << s.message();

  EXPECT_FALSE(storage_->FileExists(missing));
  uint64_t length = 0;
  EXPECT_FALSE(storage_->FileLength(missing, &length).ok());
  EXPECT_FALSE(storage_->DeleteFile(missing).ok());
  EXPECT_FALSE(storage_->OpenImageFile(folder_.File("no-folder\\image.bin"),
                                       FileMode::CreateNew, &file).ok());
  EXPECT_FALSE(storage_->OpenImageFile(folder_.path(), FileMode::CreateNew, &file).ok())
      << "a folder is no image file";

  ASSERT_TRUE(storage_->OpenImageFile(missing, FileMode::CreateNew, &file).ok());
  file.reset();
  ASSERT_TRUE(storage_->DeleteFile(missing).ok());
  EXPECT_FALSE(storage_->FileExists(missing));
}

// A compressed image's blocks start after the archive's header, at no sector boundary, and
// its last block and an SD image's tail end inside a sector: those read-backs too must come
// from the medium, and leave the position right after the block as any read does.
TEST_F(Win32ImageFileTest, UnalignedReadBackComesFromTheMediumAndEndsAfterTheBlock) {
  std::unique_ptr<ByteStream> file;
  ASSERT_TRUE(storage_->OpenImageFile(folder_.File("image.zip"), FileMode::CreateNew, &file).ok());
  auto* image = dynamic_cast<Win32ImageFile*>(file.get());
  constexpr uint32_t kHeader = 30 + 9;               // a local header with its name
  constexpr uint32_t kBlock = (1 << 20) + (1 << 19);  // more than one bounce at a time
  constexpr uint32_t kLast = 777;                     // the last, partial block
  AlignedBuffer written(kHeader + kBlock + kLast), read(kBlock + 4096);
  Fill(written.data, written.size, 4);
  struct Step {
    uint32_t offset, len, buffer_shift;
  };
  // Each block is written and then read back the way the workers verify it.
  const Step steps[] = {{0, kHeader, 0}, {kHeader, kBlock, 1}, {kHeader + kBlock, kLast, 0}};
  for (const Step& step : steps) {
    uint32_t moved = 0;
    ASSERT_TRUE(file->Write(written.data + step.offset, step.len, &moved).ok());
    ASSERT_EQ(moved, step.len);
    ASSERT_TRUE(file->Seek(-static_cast<int64_t>(step.len), SeekFrom::Current).ok());
    uint8_t* into = read.data + step.buffer_shift;
    std::memset(into, 0xEE, step.len);
    Status s = file->Read(into, step.len, &moved);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(moved, step.len) << step.offset;
    EXPECT_EQ(std::memcmp(into, written.data + step.offset, step.len), 0) << step.offset;
    EXPECT_TRUE(image->last_read_uncached())
        << "the read-back at " << step.offset << " came from the cache";
    uint64_t position = 0;
    ASSERT_TRUE(file->Seek(0, SeekFrom::Current, &position).ok());
    EXPECT_EQ(position, step.offset + step.len) << "the next block would be written elsewhere";
  }
  // Across the end: the bytes up to the end, and the position at the end.
  ASSERT_TRUE(file->Seek(-static_cast<int64_t>(kLast), SeekFrom::Current).ok());
  uint32_t moved = 0;
  ASSERT_TRUE(file->Read(read.data + 3, 4096, &moved).ok());
  EXPECT_EQ(moved, kLast);
  EXPECT_EQ(std::memcmp(read.data + 3, written.data + kHeader + kBlock, kLast), 0);
  EXPECT_TRUE(image->last_read_uncached());
  ASSERT_TRUE(file->Read(read.data, 100, &moved).ok());
  EXPECT_EQ(moved, 0u) << "a read at the end gives nothing";
}

// Risk: a device typed as the image path is written over as if it were a file (a backup)
// or read as an image (a recovery). "\\?\C:\..." is an ordinary long file path and stays usable.
TEST_F(Win32ImageFileTest, DevicePathsAreRefusedAsImagePaths) {
  const std::string devices[] = {
      "\\\\.\\PhysicalDrive1",
      "\\\\.\\physicaldrive0",
      "\\\\.\\E:",
      "\\\\.\\C:",
      "//./PhysicalDrive1",
      "\\\\.\\" + folder_.File("image.bin"),  // a file, but reached as a device name
      "\\\\?\\PhysicalDrive1",
      "\\\\?\\E:",
      "\\\\?\\GLOBALROOT\\Device\\Harddisk1\\Partition0",
      "\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}",
      "//?/PhysicalDrive1",
      "\\??\\PhysicalDrive1",
      "NUL",
      "CON",
      folder_.File("lpt1.img"),
      folder_.File("com3"),
  };
  for (const std::string& path : devices) {
    std::unique_ptr<ByteStream> file;
    for (FileMode mode : {FileMode::CreateNew, FileMode::OpenExistingRead}) {
      Status s = storage_->OpenImageFile(path, mode, &file);
      EXPECT_FALSE(s.ok()) << path;
      EXPECT_NE(s.message().find("names a device"), std::string::npos) << path << ": " << s.message();
      EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
    }
    uint64_t length = 0;
    Status s = storage_->FileLength(path, &length);
    EXPECT_NE(s.message().find("names a device"), std::string::npos) << path << ": " << s.message();
    s = storage_->DeleteFile(path);
    EXPECT_NE(s.message().find("names a device"), std::string::npos) << path << ": " << s.message();
  }

  const std::string long_form = "\\\\?\\" + folder_.File("image.bin");
  std::unique_ptr<ByteStream> file;
  Status s = storage_->OpenImageFile(long_form, FileMode::CreateNew, &file);
  ASSERT_TRUE(s.ok()) << long_form << ": " << s.message();
  uint8_t bytes[100] = {9};
  uint32_t moved = 0;
  ASSERT_TRUE(file->Write(bytes, sizeof bytes, &moved).ok());
  file.reset();
  uint64_t length = 0;
  ASSERT_TRUE(storage_->FileLength(long_form, &length).ok());
  EXPECT_EQ(length, sizeof bytes);
  EXPECT_TRUE(storage_->DeleteFile(long_form).ok());
  EXPECT_FALSE(storage_->FileExists(folder_.File("image.bin")));
}

// A running backup's image: a second writer is refused and changes nothing; the verified
// read-back (its second, unbuffered handle open) does not stop the rename over the old
// image, after which the lock still holds; and a failed one can be deleted while open.
TEST_F(Win32ImageFileTest, LockedImageRefusesASecondWriterAndIsRenamedOrDeletedWhileOpen) {
  const std::string image = folder_.File("image.bin"), partial = image + ".partial";
  std::unique_ptr<ByteStream> file, other;
  uint8_t old_bytes[3] = {'o', 'l', 'd'};
  uint32_t moved = 0;
  ASSERT_TRUE(storage_->OpenImageFile(image, FileMode::CreateNew, &file).ok());
  ASSERT_TRUE(file->Write(old_bytes, sizeof old_bytes, &moved).ok());
  ASSERT_TRUE(file->Close().ok());

  Status s = storage_->OpenImageFile(partial, FileMode::CreateLocked, &file);
  ASSERT_TRUE(s.ok()) << s.message();
  AlignedBuffer written(1 << 16), read(1 << 16);
  Fill(written.data, written.size, 4);
  ASSERT_TRUE(file->Write(written.data, 1 << 16, &moved).ok());
  ASSERT_TRUE(file->Seek(0, SeekFrom::Begin).ok());
  ASSERT_TRUE(file->Read(read.data, 1 << 16, &moved).ok());
  EXPECT_TRUE(dynamic_cast<Win32ImageFile*>(file.get())->last_read_uncached());
  EXPECT_EQ(std::memcmp(read.data, written.data, 1 << 16), 0);

  s = storage_->OpenImageFile(partial, FileMode::CreateLocked, &other);
  EXPECT_TRUE(s.lock_held()) << s.message();
  uint64_t length = 0;
  ASSERT_TRUE(storage_->FileLength(partial, &length).ok());
  EXPECT_EQ(length, 1u << 16) << "the refused writer emptied the file";

  ASSERT_TRUE(file->Flush().ok());
  s = storage_->RenameFile(partial, image);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(storage_->FileExists(partial));
  ASSERT_TRUE(storage_->FileLength(image, &length).ok());
  EXPECT_EQ(length, 1u << 16);
  s = storage_->OpenImageFile(image, FileMode::CreateLocked, &other);
  EXPECT_TRUE(s.lock_held()) << "the renamed file lost its lock: " << s.message();
  ASSERT_TRUE(file->Close().ok());

  ASSERT_TRUE(storage_->OpenImageFile(partial, FileMode::CreateLocked, &file).ok());
  ASSERT_TRUE(file->Write(written.data, 1 << 16, &moved).ok());
  ASSERT_TRUE(file->Seek(0, SeekFrom::Begin).ok());
  ASSERT_TRUE(file->Read(read.data, 1 << 16, &moved).ok());
  s = storage_->DeleteFile(partial);
  ASSERT_TRUE(s.ok()) << s.message();
  file.reset();
  EXPECT_FALSE(storage_->FileExists(partial));
}

// An image file is a stream only: no device request (a lock, a layout wipe) can reach it.
TEST_F(Win32ImageFileTest, ImageFileIsNoDevice) {
  std::unique_ptr<ByteStream> file;
  ASSERT_TRUE(storage_->OpenImageFile(folder_.File("image.bin"), FileMode::CreateNew, &file).ok());
  EXPECT_EQ(dynamic_cast<DeviceHandle*>(file.get()), nullptr);
}

}  // namespace
}  // namespace orvane
