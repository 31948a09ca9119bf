// Risk: a buffer's memory that is misaligned, shorter than asked, not zeroed, or whose
// trimmed mapping overlaps another buffer's corrupts a transfer or crashes mid-copy.
#include "memory/buffer_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane {
namespace {

TEST(BufferPages, EverySizeIsAlignedZeroedWritableAndApart) {
  const std::vector<size_t> sizes = {0, 1, 4095, 4096, (1u << 20) + 1, (2u << 20), 16u << 20,
                                     (16u << 20) + 4096};
  std::vector<std::pair<uint8_t*, size_t>> held;
  for (size_t size : sizes) {
    auto* pages = static_cast<uint8_t*>(AllocateBufferPages(size));
    ASSERT_NE(pages, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % 4096, 0u) << size;
    const size_t usable = size == 0 ? 1 : size;
    for (size_t at = 0; at < usable; at += 4093) ASSERT_EQ(pages[at], 0) << size << " at " << at;
    EXPECT_EQ(pages[usable - 1], 0) << size;
    // Each buffer filled with its own byte: a mapping that overlaps an earlier one shows as
    // that one's bytes changed.
    std::memset(pages, static_cast<int>(held.size() + 1), usable);
    held.emplace_back(pages, size);
  }
  for (size_t k = 0; k < held.size(); ++k) {
    const auto [pages, size] = held[k];
    const size_t usable = size == 0 ? 1 : size;
    const uint8_t mark = static_cast<uint8_t>(k + 1);
    EXPECT_EQ(pages[0], mark) << size;
    EXPECT_EQ(pages[usable - 1], mark) << size;
    EXPECT_EQ(pages[usable / 2], mark) << size;
  }
  for (const auto& [pages, size] : held) FreeBufferPages(pages, size);
}

TEST(BufferPages, FreeingNothingIsHarmless) { FreeBufferPages(nullptr, 16u << 20); }

}  // namespace
}  // namespace orvane
