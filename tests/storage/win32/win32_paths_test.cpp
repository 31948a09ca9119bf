// Risk: an image path mapped to the wrong drive, so free space is measured on the wrong
// volume or the card that holds the image is not recognised; a device taken for a file, or
// a legal long file path refused.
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

struct DeviceCase {
  const char* path;
  bool device;
};

TEST(Win32Paths, DevicesAreToldFromFiles) {
  const DeviceCase cases[] = {
      {"\\\\.\\PhysicalDrive1", true},
      {"\\\\.\\E:", true},
      {"\\\\.\\E:\\dir\\image.bin", true},  // a file, but by a device's name
      {"\\\\.\\pipe\\name", true},
      {"//./PhysicalDrive0", true},
      {"\\/.\\E:", true},
      {"//?/C:/dir/image.bin", true},  // not "\\?\": the same as "\\.\"
      {"\\\\?\\PhysicalDrive1", true},
      {"\\\\?\\E:", true},
      {"\\\\?\\E:image.bin", true},
      {"\\\\?\\GLOBALROOT\\Device\\Harddisk1\\Partition0", true},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\dir\\image.bin", true},
      {"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}", true},
      {"\\\\?\\HarddiskVolume2", true},
      {"\\??\\PhysicalDrive1", true},
      {"NUL", true},
      {"nul.bin", true},
      {"C:\\images\\CON", true},
      {"C:\\images\\aux.img", true},
      {"C:\\images\\Com1.bin", true},
      {"C:\\images\\LPT9 ", true},
      {"E:prn", true},
      {"C:\\images\\conin$", true},
      {"\\\\?\\C:\\images\\card.bin", false},  // the long form of a file path
      {"\\\\?\\c:\\card.bin", false},
      {"\\\\?\\UNC\\server\\share\\card.bin", false},
      {"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\card.bin", false},
      {"\\\\?\\C:\\images\\CON", false},  // no device names in the long form
      {"\\??\\C:\\images\\card.bin", false},
      {"C:\\images\\card.bin", false},
      {"C:\\console\\control.bin", false},
      {"C:\\images\\com10.bin", false},
      {"C:\\images\\nullable.img", false},
      {"\\\\server\\share\\card.bin", false},
      {"card.bin", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesDevice(c.path), c.device) << c.path;
}

}  // namespace
}  // namespace orvane
