// Risk: an image whose length shows only once it is read (a gzip, a streamed ZIP) written
// past the planned area, its card start written before the whole stream was read and found
// right, or a shorter stream with a tail planned taken as a good image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/card_start.h"
#include "engine/disk_placement.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {
namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDisk = 8 * MiB;

// A disk in memory; reads and writes at its position.
class MemoryDisk : public ByteStream {
 public:
  explicit MemoryDisk(uint64_t size, uint8_t fill) : bytes(size, fill) {}
  Status Read(void* buffer, uint32_t len, uint32_t* got) override {
    *got = static_cast<uint32_t>(std::min<uint64_t>(len, bytes.size() - at_));
    std::memcpy(buffer, bytes.data() + at_, *got);
    at_ += *got;
    return Status::Ok();
  }
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override {
    if (at_ + len > bytes.size()) return Status::Error("past the disk's end");
    std::memcpy(bytes.data() + at_, buffer, len);
    at_ += len;
    *written = len;
    return Status::Ok();
  }
  Status Seek(int64_t distance, SeekFrom from, uint64_t* position) override {
    at_ = from == SeekFrom::Begin ? static_cast<uint64_t>(distance) : at_ + distance;
    if (position) *position = at_;
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
  std::vector<uint8_t> bytes;

 private:
  uint64_t at_ = 0;
};

// A stream of `data` in blocks of 300 KiB that ends as a reader ends, found whole.
class StreamReader : public ImageReader {
 public:
  explicit StreamReader(const std::vector<uint8_t>& data) : data_(data) {}
  Status Next(const uint8_t** data, uint32_t* len) override {
    *len = static_cast<uint32_t>(std::min<uint64_t>(300 * 1024, data_.size() - at_));
    *data = data_.data() + at_;
    at_ += *len;
    return Status::Ok();
  }
  uint64_t file_bytes_read() const override { return at_ / 2; }

 private:
  const std::vector<uint8_t>& data_;
  uint64_t at_ = 0;
};

struct StreamCase {
  const char* name;
  uint64_t stream;  // bytes the stream turns out to hold
  uint64_t tail;    // planned tail; the plan is 4 MiB on the 8 MiB disk
  bool good;
};

const StreamCase kStreams[] = {
    {"ShorterWithoutTailIsAGoodShorterImage", 2 * MiB + 7, 0, true},
    {"ShorterThanTheCardStartWithoutTailIsWrittenWhole", 100000, 0, true},
    {"FillingThePlanWithoutTailIsGood", 4 * MiB, 0, true},
    {"LongerThanThePlanFailsBeforeItsSurplus", 4 * MiB + 512, 0, false},
    {"ExactlyThePlanWithTailPutsTheTailOnTheLastSector", 4 * MiB, 512, true},
    {"ShorterWithTailFailsAtItsEnd", 4 * MiB - 512, 512, false},
    {"LongerWithTailFails", 4 * MiB + 512, 512, false},
    {"EmptyStreamFails", 0, 0, false},
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class UnknownLengthStream : public ::testing::TestWithParam<StreamCase> {};

// The recovery worker's loop: the layout of the whole plan, the extent exact only with a
// tail, the card's start held back until the stream has ended.
TEST_P(UnknownLengthStream, IsWrittenWithinThePlanAndItsStartOnlyWhenGood) {
  const StreamCase& c = GetParam();
  ResetTransferState();
  std::vector<uint8_t> data(c.stream);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 4093 + 1);
  const uint64_t planned = 4 * MiB;
  TransferLayout layout;
  ASSERT_TRUE(TransferLayout::Make(planned, kDisk - planned, c.tail, &layout).ok());
  const ImageExtent extent{layout.image_size(), c.tail != 0};

  MemoryDisk disk(kDisk, 0xEE);
  std::vector<uint8_t> start(CardStartSize), scratch(TransferBufferSize);
  ASSERT_TRUE(HoldsCardStartBack(layout.first_part()));
  DiskPlacement placement(disk, layout, start.data(), scratch.data(), true);
  std::atomic<uint64_t> counter{1};
  StreamReader reader(data);
  uint64_t taken = 0;
  Status s = TakeWholeImage(reader, extent, [&](const uint8_t* block, uint32_t len) {
    return placement.Place(block, len, counter);
  }, &taken);
  if (s.ok()) s = placement.Finish(counter, taken != layout.image_size());
  EXPECT_EQ(s.ok(), c.good) << s.message();

  const uint64_t start_bytes = std::min<uint64_t>(c.stream, CardStartSize);
  if (!c.good) {
    EXPECT_TRUE(std::all_of(disk.bytes.begin(), disk.bytes.begin() + CardStartSize,
                            [](uint8_t b) { return b == 0xEE; }))
        << "the card's start was written for a stream that failed";
    EXPECT_TRUE(std::all_of(disk.bytes.begin() + planned - c.tail,
                            disk.bytes.end() - static_cast<std::ptrdiff_t>(c.tail),
                            [](uint8_t b) { return b == 0xEE; }))
        << "bytes written past the planned first part";
    return;
  }
  EXPECT_EQ(taken, c.stream);
  const uint64_t first = c.stream - c.tail;
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + first, disk.bytes.begin()))
      << "the image's first part is not at the card's start";
  EXPECT_TRUE(std::equal(data.begin() + first, data.end(), disk.bytes.end() - c.tail))
      << "the tail is not on the card's last bytes";
  EXPECT_TRUE(std::all_of(disk.bytes.begin() + std::max(first, start_bytes),
                          disk.bytes.end() - static_cast<std::ptrdiff_t>(c.tail),
                          [](uint8_t b) { return b == 0xEE; }))
      << "the card was written past the image";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownLengthStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
