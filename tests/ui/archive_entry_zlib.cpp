// Where no Python runs (the Windows build under Wine), the archive is read here from its
// records and the entry inflated by zlib itself: the entry count from the end of the
// central directory (its ZIP64 form when the short one says so), the data after the first
// local header.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "ui/archive_entry.h"

namespace orvane::testing {

namespace {

uint64_t Little(const std::vector<uint8_t>& bytes, size_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}

// The entry count, or -1 when the end record is missing.
int64_t EntryCount(const std::vector<uint8_t>& zip) {
  if (zip.size() < 22) return -1;
  for (size_t at = zip.size() - 22;; --at) {
    if (Little(zip, at, 4) == 0x06054b50) {
      const uint64_t count = Little(zip, at + 10, 2);
      if (count != 0xFFFF) return static_cast<int64_t>(count);
      if (at < 20 || Little(zip, at - 20, 4) != 0x07064b50) return -1;
      const uint64_t end64 = Little(zip, at - 20 + 8, 8);
      if (end64 + 40 > zip.size() || Little(zip, end64, 4) != 0x06064b50) return -1;
      return static_cast<int64_t>(Little(zip, end64 + 32, 8));
    }
    if (at == 0) return -1;
  }
}

}  // namespace

std::vector<uint8_t> UnzipOnlyEntry(const std::string& archive) {
  std::ifstream in(archive, std::ios::binary);
  const std::vector<uint8_t> zip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<uint8_t> out;
  EXPECT_EQ(EntryCount(zip), 1) << archive;
  if (zip.size() < 30 || Little(zip, 0, 4) != 0x04034b50 || Little(zip, 8, 2) != 8) {
    ADD_FAILURE() << archive << " does not start with a deflated entry";
    return out;
  }
  const size_t data = 30 + Little(zip, 26, 2) + Little(zip, 28, 2);
  z_stream z{};
  if (data > zip.size() || inflateInit2(&z, -15) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(zip.data() + data);
  z.avail_in = static_cast<uInt>(zip.size() - data);
  std::vector<uint8_t> block(1 << 20);
  int rc;
  do {
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), block.data(), z.next_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END) << "zlib refused the entry of " << archive;
  return out;
}

}  // namespace orvane::testing
