// Risk: a volume's file system named wrongly (or an error shown) in list and info, or a card
// whose file system fills the whole disk taken for one without a volume. Checked on image
// files made by the standard mkfs tools, which need no root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/linux/filesystem_probe.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class ImageFile {
 public:
  explicit ImageFile(const std::string& name)
      : path_((fs::temp_directory_path() / ("orvane-probe-" + std::to_string(::getpid()) + "-" + name))
                  .string()) {}
  ~ImageFile() { fs::remove(path_); }
  const std::string& path() const { return path_; }

  // A file of `bytes` zeroes, then `command` run on it ("mkfs.ext4 -q -L CARD" + path).
  ::testing::AssertionResult Make(uint64_t bytes, const std::string& command) {
    fs::remove(path_);
    const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot create " << path_;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    ::close(fd);
    if (!sized) return ::testing::AssertionFailure() << "cannot size " << path_;
    if (command.empty()) return ::testing::AssertionSuccess();
    // The tools live in /sbin on Debian, which an ordinary user's PATH may lack.
    const std::string line = "PATH=\"$PATH:/sbin:/usr/sbin\" " + command + " '" + path_ +
                             "' >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return ::testing::AssertionFailure() << "failed: " << line;
    return ::testing::AssertionSuccess();
  }

  bool Probe(FilesystemFacts* facts) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ProbeFilesystem(fd, facts);
    ::close(fd);
    return read;
  }

 private:
  std::string path_;
};

struct ProbeCase {
  const char* name;
  uint64_t bytes;
  const char* command;  // run on the file; empty: the file stays zeroes
  bool found;
  const char* type;     // as libblkid names it; "" where no file system is there
  const char* label;
  bool has_uuid;
};

TEST(FilesystemProbe, NamesTheFileSystemsMkfsMakesAndNothingOnBlankMedia) {
  const ProbeCase cases[] = {
      {"ext4", 8u << 20, "mkfs.ext4 -q -F -L ORVCARD", true, "ext4", "ORVCARD", true},
      {"ext2", 4u << 20, "mkfs.ext2 -q -F", true, "ext2", "", true},
      {"vfat", 8u << 20, "mkfs.vfat -n CAMERA", true, "vfat", "CAMERA", true},
      {"fat32", 40u << 20, "mkfs.vfat -F 32", true, "vfat", "", true},
      {"blank", 1u << 20, "", false, "", "", false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile image(c.name);
    ASSERT_TRUE(image.Make(c.bytes, c.command));
    FilesystemFacts facts;
    ASSERT_TRUE(image.Probe(&facts)) << "the start of a readable file is always read";
    EXPECT_EQ(facts.found, c.found);
    if (!kProbeNamesFilesystems) {
      EXPECT_EQ(facts.type, "") << "the own check names no file system";
      continue;
    }
    EXPECT_EQ(facts.type, c.type);
    EXPECT_EQ(facts.label, c.label);
    EXPECT_EQ(!facts.uuid.empty(), c.has_uuid) << facts.uuid;
  }
}

TEST(FilesystemProbe, AnEmptyFileTellsNothingRatherThanNoFileSystem) {
  ImageFile image("empty");
  ASSERT_TRUE(image.Make(0, ""));
  FilesystemFacts facts;
  facts.found = true;
  facts.type = "stale";
  EXPECT_FALSE(image.Probe(&facts));
  EXPECT_FALSE(facts.found);
  EXPECT_EQ(facts.type, "");
}

}  // namespace
}  // namespace orvane
