// Risk: records encoded at the wrong offset or width, the ZIP64 end records missing or wrong
// once the central directory lies past 4 GiB, or entry names and dates other tools misread.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "imageformat/zip_archive.h"
#include "imageformat/zip_record.h"
#include "storage/posix/posix_file.h"

namespace orvane {
namespace {

uint64_t Le(const std::vector<uint8_t>& b, size_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/orvane-zip-XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    path_ = name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  std::unique_ptr<PosixFile> Open() const {
    std::unique_ptr<PosixFile> f;
    EXPECT_TRUE(PosixFile::Open(path_, O_RDWR, 0644, false, &f).ok());
    return f;
  }
  std::vector<uint8_t> Read(uint64_t offset, size_t size) const {
    std::vector<uint8_t> b(size);
    int fd = ::open(path_.c_str(), O_RDONLY);
    const ssize_t n = ::pread(fd, b.data(), size, static_cast<off_t>(offset));
    ::close(fd);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
  uint64_t Size() const { return std::filesystem::file_size(path_); }

 private:
  std::string path_;
};

TEST(EntryName, IsLastPathComponentWithDotZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Drive.bin", "Drive.bin.0"},  {"/home/tech/cards/sd.img", "sd.img.0"},
      {"C:Drive", "Drive.0"},            {"image", "image.0"},
      {"D:\\a/b\\c.d.e", "c.d.e.0"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(EntryName(path), name) << path;
  EXPECT_EQ(EntryName("/x/" + std::string(400, 'n')).size(), 259u);
}

TEST(EntryName, LongUtf8NameIsCutBeforeAWholeCharacter) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xE3\x82\xAB";  // 3-byte characters
  // 257 bytes of room would split the 86th character: 85 whole ones remain.
  EXPECT_EQ(EntryName("/x/" + name), name.substr(0, 255) + ".0");
}

// Archive tools read a name without the UTF-8 flag (bit 11) in a code page of their own: a
// non-ASCII name must carry the flag in both headers, and (for Info-ZIP's unzip) be made on
// Unix with a regular file's mode; an ASCII name keeps flags 0, MS-DOS and attributes 0x20.
TEST(CompleteArchive, NonAsciiNameSetsTheUtf8FlagInBothHeaders) {
  const std::pair<std::string, uint16_t> cases[] = {
      {"Drive.bin.0", 0}, {"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.bin.0", 0x0800}, {"caf\xC3\xA9.0", 0x0800}};
  for (const auto& [name, flags] : cases) {
    TempFile file;
    auto f = file.Open();
    ZipEntry entry;
    entry.name = name;
    entry.uncompressed_size = 10;
    ASSERT_TRUE(WriteLocalHeader(*f, &entry).ok());
    const uint64_t directory = 30 + name.size() + 5;
    ASSERT_TRUE(f->Seek(static_cast<int64_t>(directory), SeekFrom::Begin).ok());
    entry.compressed_size = 5;
    ASSERT_TRUE(CompleteArchive(*f, entry).ok());
    f->Close();
    EXPECT_EQ(Le(file.Read(0, 30), 6, 2), flags) << name;
    const auto central = file.Read(directory, 46);
    EXPECT_EQ(Le(central, 8, 2), flags) << name;
    EXPECT_EQ(Le(central, 4, 2), flags ? 0x0300u + 45 : 45u) << name;
    EXPECT_EQ(Le(central, 38, 4), flags ? 0x81A40020u : 0x20u) << name;
    uint8_t encoded[400];
    ASSERT_GT(EncodeLocalHeader(entry, encoded), 30u);
    EXPECT_EQ(encoded[6] | (encoded[7] << 8), flags) << name;
  }
}

TEST(DosTimestamp, PacksHoursMinutesHalfSecondsAndDays) {
  const DosTimestamp t = MakeDosTimestamp(2024, 7, 31, 23, 59, 59);
  EXPECT_EQ(t.time, 23 * 2048 + 59 * 32 + 29);
  EXPECT_EQ(t.date, (2024 - 1980) * 512 + 7 * 32 + 31);
  EXPECT_EQ(MakeDosTimestamp(1970, 5, 5, 5, 5, 5).date, 0 * 512 + 1 * 32 + 1);
}

TEST(WriteZipRecord, UnknownSignatureWritesNothing) {
  TempFile file;
  auto f = file.Open();
  ZipRecord r{};
  r.signature = 0x08074B50;  // a data descriptor: never part of our archives
  EXPECT_FALSE(WriteZipRecord(*f, r).ok());
  r.signature = zip::kLocalHeaderSignature;
  r.name_length = 300;  // beyond the name buffer
  EXPECT_FALSE(WriteZipRecord(*f, r).ok());
  f->Close();
  EXPECT_EQ(file.Size(), 0u);
}

// A central directory that starts past 4 GiB brings the ZIP64 end record and locator,
// and the end record's directory offset becomes 0xFFFFFFFF. The file is sparse.
TEST(CompleteArchive, DirectoryPastFourGibGetsZip64EndRecords) {
  TempFile file;
  auto f = file.Open();
  ZipEntry entry;
  entry.name = "Drive.bin.0";
  entry.modified = MakeDosTimestamp(2023, 1, 2, 3, 4, 6);
  entry.zip64 = true;
  entry.uncompressed_size = 0x123456789ull;
  ASSERT_TRUE(WriteLocalHeader(*f, &entry).ok());
  const uint64_t directory = 0x100000010ull;
  ASSERT_TRUE(f->Seek(static_cast<int64_t>(directory), SeekFrom::Begin).ok());
  entry.compressed_size = directory - 61;
  entry.crc32 = 0xDEADBEEF;
  ASSERT_TRUE(CompleteArchive(*f, entry).ok());
  f->Close();

  const size_t n = entry.name.size();
  const uint64_t central_size = 46 + n + 20;
  const uint64_t zip64_end = directory + central_size;
  ASSERT_EQ(file.Size(), zip64_end + 56 + 20 + 22);

  const auto local = file.Read(0, 30 + n + 20);
  EXPECT_EQ(Le(local, 14, 4), 0xDEADBEEFu);          // patched CRC-32
  EXPECT_EQ(Le(local, 18, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(local, 22, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(local, 42 + n, 8), directory - 61);   // patched compressed size

  const auto central = file.Read(directory, central_size);
  EXPECT_EQ(Le(central, 20, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(central, 24, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(central, 30, 2), 20u);
  EXPECT_EQ(Le(central, 46 + n, 2), 1u);
  EXPECT_EQ(Le(central, 48 + n, 2), 16u);
  EXPECT_EQ(Le(central, 50 + n, 8), 0x123456789ull);
  EXPECT_EQ(Le(central, 58 + n, 8), directory - 61);

  const auto end64 = file.Read(zip64_end, 56);
  EXPECT_EQ(Le(end64, 0, 4), 0x06064B50u);
  EXPECT_EQ(Le(end64, 4, 8), 44u);
  EXPECT_EQ(Le(end64, 12, 2), 45u);
  EXPECT_EQ(Le(end64, 14, 2), 45u);
  EXPECT_EQ(Le(end64, 16, 4), 0u);
  EXPECT_EQ(Le(end64, 20, 4), 0u);
  EXPECT_EQ(Le(end64, 24, 8), 1u);
  EXPECT_EQ(Le(end64, 32, 8), 1u);
  EXPECT_EQ(Le(end64, 40, 8), central_size);
  EXPECT_EQ(Le(end64, 48, 8), directory);

  const auto locator = file.Read(zip64_end + 56, 20);
  EXPECT_EQ(Le(locator, 0, 4), 0x07064B50u);
  EXPECT_EQ(Le(locator, 4, 4), 0u);
  EXPECT_EQ(Le(locator, 8, 8), zip64_end);
  EXPECT_EQ(Le(locator, 16, 4), 1u);

  const auto end = file.Read(zip64_end + 76, 22);
  EXPECT_EQ(Le(end, 0, 4), 0x06054B50u);
  EXPECT_EQ(Le(end, 4, 2), 0u);
  EXPECT_EQ(Le(end, 6, 2), 0u);
  EXPECT_EQ(Le(end, 8, 2), 1u);
  EXPECT_EQ(Le(end, 10, 2), 1u);
  EXPECT_EQ(Le(end, 12, 4), central_size);
  EXPECT_EQ(Le(end, 16, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(end, 20, 2), 0u);
}

TEST(EntryNeedsZip64, LargeDiskOrSizeNearFourGib) {
  EXPECT_TRUE(EntryNeedsZip64(0xFFFFFFFFull, 1024 * 1024));
  EXPECT_FALSE(EntryNeedsZip64(0xFFFFFFFEull, 1024 * 1024));
  // A "4 GB" card keeps the plain form.
  EXPECT_FALSE(EntryNeedsZip64(4000000000ull, 4000000000ull));
  // Just below 4 GiB, incompressible data could outgrow the 32-bit compressed size.
  EXPECT_TRUE(EntryNeedsZip64(0xFFFF0000ull, 0xFFFF0000ull));
}

// A plain entry whose compressed size would not fit its 32-bit field is a failure, never
// a silently cut size.
TEST(CompleteArchive, PlainEntryWithOversizedDataFails) {
  TempFile file;
  auto f = file.Open();
  ZipEntry entry;
  entry.name = "x.0";
  entry.uncompressed_size = 0xFFFF0000ull;
  ASSERT_TRUE(WriteLocalHeader(*f, &entry).ok());
  entry.compressed_size = 0x100000000ull;
  ASSERT_TRUE(f->Seek(static_cast<int64_t>(33 + entry.compressed_size), SeekFrom::Begin).ok());
  EXPECT_FALSE(CompleteArchive(*f, entry).ok());
}

}  // namespace
}  // namespace orvane
