// Risk: a note saved as .zip is written onto a card as a raw image, or a real image whose
// name merely contains an archive's ending is refused.
#include <gtest/gtest.h>

#include <string>

#include "imageformat/archive_name.h"

namespace orvane {
namespace {

TEST(ArchiveName, EndingIsTheNamesLastPartInItsOwnSpelling) {
  const struct {
    const char* path;
    const char* ending;
  } cases[] = {
      {"/home/tech/notes.zip", ".zip"},
      {"C:\\Images\\CARD.ZIP", ".ZIP"},
      {"os.img.xz", ".xz"},
      {"os.img.zst", ".zst"},
      {"backup.tar.gz", ".gz"},
      {"/images/card.img", ""},
      {"/images/zip", ""},
      {"/images/.zip", ""},             // a hidden file named only by an ending
      {"/images.zip/card.img", ""},     // a folder's name says nothing of the file
      {"card.zip.img", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveEnding(c.path), c.ending) << c.path;
}

TEST(ArchiveName, TextIsPrintableBytesAndLineEndsOnly) {
  const struct {
    std::string bytes;
    bool text;
  } cases[] = {
      {"Card 7: check the boot partition\r\n\tthen the data\n", true},
      {"カードの確認\n", true},  // UTF-8
      {std::string("PK\x03\x04", 4), false},
      {std::string("abc\0def", 7), false},
      {"\x1b[0m", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.text)
        << c.bytes;
  }
}

}  // namespace
}  // namespace orvane
