// Risk: a disk transfer that is not whole sectors (the last chunk of an odd-sized copy, a
// 512-byte tail on a 4096-byte-sector card) fails on a real disk, or the bounce path that
// makes it whole sectors moves wrong bytes or clobbers the rest of a sector. The "disk" is
// a file here; the device handle refuses to send any unaligned request, so a success shows
// that every request it sent was whole sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "storage/win32/win32_device.h"
#include "tests/storage/win32/win32_temp_folder.h"

namespace orvane {
namespace {

constexpr uint32_t kDiskSize = 3 << 20;

struct AlignedBuffer {
  explicit AlignedBuffer(size_t size)
      : data(static_cast<uint8_t*>(_aligned_malloc(size, kDirectAlignment))) {}
  ~AlignedBuffer() { _aligned_free(data); }
  uint8_t* data;
};

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class Win32DeviceTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    path_ = folder_.File("disk.img");
    disk_bytes_ = Pattern(kDiskSize, 5);
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk_bytes_.data()), kDiskSize);
    HANDLE handle;
    Status s = OpenWin32Handle(path_, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &handle);
    ASSERT_TRUE(s.ok()) << s.message();
    disk_ = std::make_unique<Win32Device>(handle, path_, GetParam());
  }

  std::vector<uint8_t> DiskFile() {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  uint64_t Position() {
    uint64_t position = 0;
    EXPECT_TRUE(disk_->Seek(0, SeekFrom::Current, &position).ok());
    return position;
  }

  testing::TempFolder folder_;
  std::string path_;
  std::vector<uint8_t> disk_bytes_;
  std::unique_ptr<Win32Device> disk_;
};

struct Transfer {
  uint64_t offset;
  uint32_t len;
  uint32_t buffer_shift;  // bytes past a 4096-aligned address
};

// Whole sectors plus a partial tail, unaligned offsets and buffers, and more than the bounce
// buffer holds at once.
const Transfer kTransfers[] = {
    {0, (1 << 20) + 512, 0},  {8192, 1000, 0},   {4096 + 100, 700, 0},
    {333, 1200000, 3},        {0, 4096 * 5, 1},  {kDiskSize - 4096, 4096, 0},
};

TEST_P(Win32DeviceTest, PartialSectorReadsGiveExactlyTheAskedBytes) {
  AlignedBuffer buffer(2 << 20);
  for (const Transfer& t : kTransfers) {
    ASSERT_TRUE(disk_->Seek(static_cast<int64_t>(t.offset), SeekFrom::Begin).ok());
    uint32_t got = 0;
    Status s = disk_->Read(buffer.data + t.buffer_shift, t.len, &got);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_EQ(got, t.len) << t.offset;
    EXPECT_EQ(std::memcmp(buffer.data + t.buffer_shift, disk_bytes_.data() + t.offset, t.len), 0)
        << t.offset;
    EXPECT_EQ(Position(), t.offset + t.len);
  }
}

TEST_P(Win32DeviceTest, PartialSectorWritesKeepTheRestOfTheirSectors) {
  AlignedBuffer buffer(2 << 20);
  uint32_t seed = 10;
  for (const Transfer& t : kTransfers) {
    const std::vector<uint8_t> data = Pattern(t.len, ++seed);
    std::memcpy(buffer.data + t.buffer_shift, data.data(), t.len);
    ASSERT_TRUE(disk_->Seek(static_cast<int64_t>(t.offset), SeekFrom::Begin).ok());
    uint32_t written = 0;
    Status s = disk_->Write(buffer.data + t.buffer_shift, t.len, &written);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_EQ(written, t.len);
    EXPECT_EQ(Position(), t.offset + t.len);
    std::memcpy(disk_bytes_.data() + t.offset, data.data(), t.len);
  }
  ASSERT_TRUE(disk_->Flush().ok());
  EXPECT_TRUE(DiskFile() == disk_bytes_) << "the disk holds other bytes than were written";
}

TEST_P(Win32DeviceTest, ReadAcrossTheEndGivesTheBytesUpToTheEnd) {
  AlignedBuffer buffer(1 << 16);
  ASSERT_TRUE(disk_->Seek(kDiskSize - 1000, SeekFrom::Begin).ok());
  uint32_t got = 0;
  ASSERT_TRUE(disk_->Read(buffer.data, 5000, &got).ok());
  EXPECT_EQ(got, 1000u);
  EXPECT_EQ(std::memcmp(buffer.data, disk_bytes_.data() + kDiskSize - 1000, 1000), 0);
  EXPECT_EQ(Position(), kDiskSize);
  ASSERT_TRUE(disk_->Read(buffer.data, 512, &got).ok());
  EXPECT_EQ(got, 0u);
}

TEST_P(Win32DeviceTest, PartialSectorWritePastTheEndFails) {
  uint8_t bytes[100] = {};
  ASSERT_TRUE(disk_->Seek(kDiskSize + GetParam(), SeekFrom::Begin).ok());
  uint32_t written = 0;
  EXPECT_FALSE(disk_->Write(bytes, sizeof bytes, &written).ok());
  EXPECT_EQ(written, 0u);
}

TEST_P(Win32DeviceTest, DeviceRequestsOnAFileFailWithTheSystemsText) {
  DiskGeometryEx geometry;
  Status s = disk_->GetDriveGeometryEx(&geometry);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("extended drive geometry on " + path_), std::string::npos)
      << s.message();
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, Win32DeviceTest, ::testing::Values(512u, 4096u));

}  // namespace
}  // namespace orvane
