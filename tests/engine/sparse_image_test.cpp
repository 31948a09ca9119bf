// Risk: a raw backup of a mostly empty card that fills the host's disk with zeros, or that
// leaves holes at the wrong places, so that the image differs from the card or comes out
// short when the card's last block is zeros.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "engine/transfer_state.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kCardSize = 4096 * MiB;

uint64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

struct SparseCase {
  const char* name;
  uint64_t data_at;  // a second run of data, besides the card's first 3 MiB
  size_t data_size;
  bool verify;
};

const SparseCase kCases[] = {
    // The card's last bytes hold data: the image's last block is data.
    {"DataAtTheVeryEnd", kCardSize - 4096, 4096, true},
    // The card ends in zeros: the image must still reach the card's full length.
    {"LastBlockOfZeros", kCardSize - 5 * MiB + 17, 100000, false},
};

class SparseImageTest : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseImageTest, MostlyEmptyCardGivesAnImageWithHolesThatEqualsTheCard) {
  const SparseCase& c = GetParam();
  ResetTransferState();
  SimulatedCards cards(testing::CardManifest(kCardSize));
  // The card file itself is sparse: only what is written takes space.
  cards.WriteFile("card.img", 0, PatternBytes(3 * MiB, 5));
  cards.WriteFile("card.img", c.data_at, PatternBytes(c.data_size, 9));

  const testing::Outcome outcome = testing::RunBackup(1, cards.Path("image.bin"), false, CardKindSd,
                                                      StartupModeAll, 0, c.verify);
  ASSERT_FALSE(outcome.failed) << outcome.error;
  EXPECT_EQ(cards.FileSize("image.bin"), kCardSize);
  const uint64_t used = AllocatedBytes(cards.Path("image.bin"));
  // The data (about 3 MiB in two runs, in whole blocks) and one page per chunk; a file
  // system without holes would hold 4 GiB.
  EXPECT_LT(used, 32 * MiB) << "the image takes " << used << " bytes of disk";
  const std::string cmp = "cmp '" + cards.Path("image.bin") + "' '" + cards.Path("card.img") + "'";
  EXPECT_EQ(std::system(cmp.c_str()), 0);
  ResetTransferState();
}

INSTANTIATE_TEST_SUITE_P(Cases, SparseImageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
