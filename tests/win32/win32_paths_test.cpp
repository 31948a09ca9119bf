// Risk: an image path mapped to the wrong drive, so free space is measured on the wrong
// volume or the card that holds the image is not recognised.
#include <gtest/gtest.h>

#include "storage/win32/win32_paths.h"

namespace orvane {
namespace {

struct PathCase {
  const char* path;
  const char* current_directory;
  char letter;
  const char* root;
};

TEST(Win32Paths, DriveAndRootOfEveryKindOfPath) {
  const PathCase cases[] = {
      {"E:\\images\\card.bin", "C:\\work", 'E', "E:\\"},
      {"e:\\card.bin", "C:\\work", 'E', "E:\\"},        // lower-case letter
      {"F:card.bin", "C:\\work", 'F', "F:\\"},          // drive-relative
      {"card.bin", "d:\\work", 'D', "D:\\"},            // relative: the current drive
      {"\\images\\card.bin", "D:\\work", 'D', "D:\\"},  // rooted on the current drive
      {"\\\\server\\share\\card.bin", "C:\\", 0, "\\\\server\\share\\"},
      {"//server/share/dir/card.bin", "C:\\", 0, "//server/share\\"},
      {"card.bin", "\\\\server\\share\\dir", 0, "\\\\server\\share\\"},
      {"\\\\?\\G:\\card.bin", "C:\\", 'G', "G:\\"},
      {"\\\\server", "C:\\", 0, ""},                    // no share: no root
      {"card.bin", "", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DriveLetterOf(c.path, c.current_directory), c.letter) << c.path;
    EXPECT_EQ(VolumeRootOf(c.path, c.current_directory), c.root) << c.path;
  }
}

}  // namespace
}  // namespace orvane
