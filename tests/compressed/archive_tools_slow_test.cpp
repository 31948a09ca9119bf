// Risk: an archive whose central directory lies past 4 GiB (incompressible data on a card
// over 4 GiB) with ZIP64 end records that other tools reject or misread.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/transfer_state.h"
#include "tests/compressed/archive_tools.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::LittleEndian;
using testing::Outcome;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kDrive = 4096 * MiB + 64 * MiB;

TEST(ArchiveToolsSlow, DirectoryPastFourGibIsReadByEveryTool) {
  SimulatedCards cards("disk 1 file=card.img size=" + std::to_string(kDrive) + "\n");
  {
    // One random MiB over and over: deflate's 32 KiB window never sees the repeat, so the
    // data stays incompressible at a fraction of the cost of generating it all.
    const auto block = testing::PatternBytes(MiB, 77);
    std::ofstream disk(cards.Path("card.img"), std::ios::binary | std::ios::trunc);
    for (uint64_t at = 0; at < kDrive; at += MiB) {
      disk.write(reinterpret_cast<const char*>(block.data()), MiB);
    }
    ASSERT_TRUE(disk.good());
  }

  Outcome raw = testing::RunBackup(1, cards.Path("raw.bin"), false, CardKindCFast,
                                   StartupModeAll, 0, false);
  ASSERT_FALSE(raw.failed) << raw.error;
  Outcome zip = testing::RunBackup(1, cards.Path("Drive.bin"), true, CardKindCFast,
                                   StartupModeAll, 0, false);
  ASSERT_FALSE(zip.failed) << zip.error;
  std::remove(cards.Path("card.img").c_str());  // keep the disk space this test holds low

  // The end records: ZIP64 end record and locator before the end record, whose directory
  // offset is 0xFFFFFFFF.
  const uint64_t size = cards.FileSize("Drive.bin");
  const auto tail = cards.ReadFile("Drive.bin", size - 98, 98);
  ASSERT_EQ(tail.size(), 98u);
  EXPECT_EQ(LittleEndian(tail, 0, 4), 0x06064B50u);
  const uint64_t directory = LittleEndian(tail, 48, 8);
  EXPECT_GT(directory, 0x100000000ull);
  EXPECT_EQ(LittleEndian(tail, 56, 4), 0x07064B50u);
  EXPECT_EQ(LittleEndian(tail, 64, 8), size - 98);
  EXPECT_EQ(LittleEndian(tail, 76, 4), 0x06054B50u);
  EXPECT_EQ(LittleEndian(tail, 76 + 16, 4), 0xFFFFFFFFu);

  // The probe finds the 64-bit sizes; incompressible data grows by far less than the
  // margin the choice of the ZIP64 form allows for.
  ASSERT_TRUE(testing::ProbeForRecovery(cards.Path("Drive.bin")));
  EXPECT_EQ(ImageSize.load(), kDrive);
  EXPECT_EQ(CompressedOffset.load(), 50u + 11);
  EXPECT_LT(CompressedSize.load(), kDrive + kDrive / 64);

  testing::ExpectToolsExtract(cards.Path("Drive.bin"), "Drive.bin.0", cards.Path("raw.bin"),
                              cards.folder());
}

}  // namespace
}  // namespace orvane
