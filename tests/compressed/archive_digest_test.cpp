// Risk: the SHA-256 of a finished compressed backup, read a block ahead while the block
// before is hashed, that misses, repeats or reorders bytes at a block boundary or where the
// part of known length ends and the rest of the file follows, or that passes a file shorter
// than the part it must hold.
#include <gtest/gtest.h>

#include <vector>

#include "engine/image_digest.h"
#include "stream/sha256.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::MemoryFile;
using testing::PatternBytes;

constexpr uint32_t kBlock = 4096;

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<Sha256> hash;
  Sha256Digest digest{};
  EXPECT_TRUE(NewSha256(&hash).ok());
  EXPECT_TRUE(hash->Update(bytes.data(), bytes.size()).ok());
  EXPECT_TRUE(hash->Final(&digest).ok());
  return DigestHex(digest);
}

struct DigestCase {
  const char* name;
  uint64_t file_length;
  uint64_t known;
};

const DigestCase kCases[] = {
    {"NothingKnownOnlyTheRest", 3 * kBlock + 17, 0},
    {"KnownShorterThanABlock", 3 * kBlock + 17, 100},
    {"KnownEndsOnABlockBoundary", 3 * kBlock + 17, 2 * kBlock},
    {"KnownEndsInsideABlock", 5 * kBlock + 1, 3 * kBlock + 5},
    {"WholeFileKnown", 4 * kBlock + 300, 4 * kBlock + 300},
    {"WholeFileKnownOfWholeBlocks", 4 * kBlock, 4 * kBlock},
    {"EmptyFile", 0, 0},
};

class ArchiveDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(ArchiveDigest, IsTheSha256OfTheWholeFile) {
  const DigestCase& c = GetParam();
  const std::vector<uint8_t> bytes = PatternBytes(c.file_length, 5);
  MemoryFile file(bytes);
  std::vector<uint8_t> first(kBlock), second(kBlock);
  Sha256Digest digest{};
  ASSERT_TRUE(HashWholeFile(file, c.known, first.data(), second.data(), kBlock, &digest).ok());
  EXPECT_EQ(DigestHex(digest), Sha256Hex(bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDigest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveDigestShortFile, FileShorterThanItsKnownPartFails) {
  MemoryFile file(PatternBytes(2 * kBlock + 10, 5));
  std::vector<uint8_t> first(kBlock), second(kBlock);
  Sha256Digest digest{};
  EXPECT_FALSE(HashWholeFile(file, 3 * kBlock, first.data(), second.data(), kBlock, &digest).ok());
}

}  // namespace
}  // namespace orvane
