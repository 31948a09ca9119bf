// Risk: a SHA-256 taken while an image is read that misses, repeats or reorders bytes when
// the reader skips a few bytes, jumps to the file's end and back, or stops early, so that a
// changed image passes or a good one fails; a platform hash that is not SHA-256.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "stream/exact_io.h"
#include "stream/hashing_reader.h"
#include "stream/sha256.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

// A file in memory.
class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  Status Read(void* buffer, uint32_t len, uint32_t* got) override {
    // A seek may leave the position past the end; without the check the unsigned subtraction would
    // wrap to a huge count. Such a read gives zero bytes and still succeeds.
    const uint64_t left = position_ < data_.size() ? data_.size() - position_ : 0;
    *got = static_cast<uint32_t>(std::min<uint64_t>(len, left));
    std::memcpy(buffer, data_.data() + position_, *got);
    position_ += *got;
    return Status::Ok();
  }
  Status Write(const void*, uint32_t, uint32_t*) override { return Status::Error("read only"); }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* new_position) override {
    position_ = static_cast<uint64_t>((from == SeekFrom::Begin ? 0 : static_cast<int64_t>(position_)) + distance);
    if (new_position) *new_position = position_;
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::vector<uint8_t> data_;
  uint64_t position_ = 0;
};

// Hashes the data in a single Update, in order, so its result can serve as the reference for a
// hash gathered piecemeal.
std::string HashOf(const std::vector<uint8_t>& data) {
  std::unique_ptr<Sha256> hash;
  EXPECT_TRUE(NewSha256(&hash).ok());
  Sha256Digest digest{};
  EXPECT_TRUE(hash->Update(data.data(), data.size()).ok());
  EXPECT_TRUE(hash->Final(&digest).ok());
  return DigestHex(digest);
}

// The reader's test below takes its expected digest from this same hash, so a wrong algorithm
// would agree with itself there. Fixed digests rule that out.
TEST(Sha256, KnownDigestsOfThePlatformHash) {
  EXPECT_EQ(HashOf({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HashOf({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct Step {
  uint64_t seek;  // where the read starts
  uint32_t len;
};
struct ReadCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(HashingReader, FileReadOutOfOrderStillHashesWholeAndInOrder) {
  const std::vector<uint8_t> file = testing::PatternBytes(5 * 1024 * 1024 + 77, 3);
  const std::string expected = HashOf(file);
  const uint64_t size = file.size();
  // The second read of the first case asks for 2 MiB at 4 MiB, but the file holds only 1 MiB + 77
  // bytes from there, so it also covers a short read at the end. In the ZIP case the header ends
  // at 30 and the data starts at 46, which leaves 16 bytes no step reads.
  const ReadCase cases[] = {
      {"in order", {{0, 4 << 20}, {4 << 20, 2 << 20}}},
      {"a ZIP's way: header, end records, a skipped extra field, data",
       {{0, 30}, {size - 22, 22}, {46, 3 << 20}}},
      {"stops early: the rest is read at the end", {{0, 1000}}},
      {"nothing read", {}},
      {"reads again what it read", {{0, 5000}, {100, 200}, {5000, 10}}},
      {"jumps far ahead first", {{3 << 20, 1000}, {0, 10}}},
  };
  for (const ReadCase& c : cases) {
    MemoryStream memory(file);
    std::unique_ptr<Sha256> hash;
    ASSERT_TRUE(NewSha256(&hash).ok());
    HashingReader reader(memory, std::move(hash));
    // As large as the longest step, 4 MiB; a longer step needs a larger buffer.
    std::vector<uint8_t> buffer(4 << 20);
    for (const Step& step : c.steps) {
      ASSERT_TRUE(reader.Seek(static_cast<int64_t>(step.seek), SeekFrom::Begin).ok());
      uint32_t got = 0;
      ASSERT_TRUE(ReadUpTo(reader, buffer.data(), step.len, &got).ok());
      // Compares only the bytes received, since a step may ask for more than the file has left.
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, file.begin() + step.seek)) << c.name;
    }
    Sha256Digest digest{};
    // The digest must cover the whole file whatever the steps read; with no steps at all, every
    // byte is still to be hashed here.
    ASSERT_TRUE(reader.Finish(&digest).ok()) << c.name;
    EXPECT_EQ(DigestHex(digest), expected) << c.name;
  }
}

TEST(HashingReader, ZipLikeReadHashesAsItGoesWithoutReadingTheDataTwice) {
  const std::vector<uint8_t> file = testing::PatternBytes(3 << 20, 5);
  MemoryStream memory(file);
  std::unique_ptr<Sha256> hash;
  ASSERT_TRUE(NewSha256(&hash).ok());
  HashingReader reader(memory, std::move(hash));
  std::vector<uint8_t> buffer(file.size());
  uint32_t got = 0;
  ASSERT_TRUE(ReadUpTo(reader, buffer.data(), 30, &got).ok());
  ASSERT_TRUE(reader.Seek(static_cast<int64_t>(file.size() - 22), SeekFrom::Begin).ok());
  ASSERT_TRUE(ReadUpTo(reader, buffer.data(), 22, &got).ok());
  // Only the unbroken run from the file's start counts. Adding the 22 bytes at 3145706 now would
  // put them ahead of the data before them.
  EXPECT_EQ(reader.hashed(), 30u) << "the end records are far ahead: not hashed yet";
  ASSERT_TRUE(reader.Seek(40, SeekFrom::Begin).ok());
  ASSERT_TRUE(ReadUpTo(reader, buffer.data(), 2 << 20, &got).ok());
  // Bytes 30 to 39 were never asked for, yet must be hashed before byte 40: 30 + 10 + 2097152 =
  // 2097192.
  EXPECT_EQ(reader.hashed(), 40u + (2 << 20)) << "the skipped ten bytes were filled in";
}

}  // namespace
}  // namespace orvane
