// Risk: a drive list item or a size text that differs from the window's by a byte (the
// spacing of "Drive", whole-KiB rounding, the unit switch at 1024), which the command line
// and the window share.
#include <gtest/gtest.h>

#include <utility>

#include "commands/drive_texts.h"

namespace orvane {
namespace {

TEST(DriveList, KernelNameItemText) {
  EXPECT_EQ(DriveItemText(DriveEntry{1, "sdb1"}), "sdb1 Drive    (Disk 1) ");
  EXPECT_EQ(DriveItemText(DriveEntry{2, ""}), "Unknown (Disk 2) ");
}

TEST(FormatSizeText, UnitsAndWholeKibRounding) {
  const std::pair<uint64_t, const char*> cases[] = {
      {1073741824ull, "1.00GB"},         {1073740800ull, "1024.00MB"},
      {536870912ull, "512.00MB"},        {8004829184ull, "7.46GB"},
      {1000000ull, "0.95MB"},            {1ull << 40, "1.00TB"},
      {1073741824ull + 1023, "1.00GB"},  {1023ull, "0.00MB"},
      {1019215872ull, "972.00MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace orvane
