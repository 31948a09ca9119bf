// Risk: an image file opened or made through what someone left under its name: a write
// through a symbolic link or into a hard-linked file, an open that hangs on a FIFO or
// reads a device, a running backup's locked partial file emptied or deleted, or a file
// made with wider permissions than the umask allows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "storage/posix/posix_file.h"

namespace orvane {
namespace {

class Folder {
 public:
  Folder() {
    std::string pattern = "/tmp/orvane-names-XXXXXX";
    if (const char* tmp = std::getenv("ORVANE_TEST_TMP"))
      pattern = std::string(tmp) + "/orvane-names-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~Folder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct stat Lstat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// What lies under the name "image" before the open; "other" is a file outside it that a
// link leads to.
struct Planted {
  const char* name;
  std::function<void(const Folder&)> plant;
  bool replaced;  // false: refused as no plain file, left as it was
};

const Planted kPlanted[] = {
    {"nothing", [](const Folder&) {}, true},
    {"stale plain file", [](const Folder& f) { Write(f.Path("image"), "stale"); }, true},
    {"symbolic link to another file",
     [](const Folder& f) {
       ASSERT_EQ(::symlink(f.Path("other").c_str(), f.Path("image").c_str()), 0);
     },
     true},
    {"dangling symbolic link",
     [](const Folder& f) {
       ASSERT_EQ(::symlink(f.Path("nowhere").c_str(), f.Path("image").c_str()), 0);
     },
     true},
    {"hard link to another file",
     [](const Folder& f) {
       ASSERT_EQ(::link(f.Path("other").c_str(), f.Path("image").c_str()), 0);
     },
     true},
    {"FIFO", [](const Folder& f) { ASSERT_EQ(::mkfifo(f.Path("image").c_str(), 0666), 0); }, false},
    {"folder", [](const Folder& f) { ASSERT_EQ(::mkdir(f.Path("image").c_str(), 0777), 0); },
     false},
};

class ImageFileNames : public ::testing::TestWithParam<FileMode> {};

TEST_P(ImageFileNames, FileIsMadeNewNeverThroughWhatLayUnderItsName) {
  const mode_t umask_before = ::umask(027);
  for (const Planted& p : kPlanted) {
    SCOPED_TRACE(p.name);
    Folder folder;
    Write(folder.Path("other"), "someone else's");
    const struct stat other_before = Lstat(folder.Path("other"));
    p.plant(folder);
    std::unique_ptr<PosixFile> file;
    const Status s = PosixFile::OpenImage(folder.Path("image"), GetParam(), false, &file);
    EXPECT_EQ(s.ok(), p.replaced) << s.message();
    if (p.replaced) {
      uint32_t written = 0;
      ASSERT_TRUE(file->Write("new", 3, &written).ok());
      ASSERT_TRUE(file->Close().ok());
      const struct stat made = Lstat(folder.Path("image"));
      EXPECT_TRUE(S_ISREG(made.st_mode));
      EXPECT_EQ(made.st_nlink, 1u) << "the image shares its bytes with another name";
      EXPECT_EQ(made.st_mode & 0777, 0640u) << "wider than the umask allows";
      EXPECT_EQ(Read(folder.Path("image")), "new");
    } else {
      EXPECT_TRUE(s.not_a_file()) << s.message();
    }
    EXPECT_EQ(Read(folder.Path("other")), "someone else's");
    EXPECT_EQ(Lstat(folder.Path("other")).st_ino, other_before.st_ino);
  }
  ::umask(umask_before);
}

INSTANTIATE_TEST_SUITE_P(Creating, ImageFileNames,
                         ::testing::Values(FileMode::CreateNew, FileMode::CreateLocked),
                         [](const auto& info) {
                           return std::string(info.param == FileMode::CreateNew ? "CreateNew"
                                                                                : "CreateLocked");
                         });

// A FIFO or a device is refused at once, never waited on; a link to a plain file is read.
TEST(ImageFileReading, OnlyAPlainFileIsOpenedAndAFifoNeverBlocks) {
  Folder folder;
  Write(folder.Path("image"), "bytes");
  ASSERT_EQ(::symlink(folder.Path("image").c_str(), folder.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(folder.Path("folder").c_str(), 0777), 0);
  const struct {
    const char* name;
    bool opened;
  } cases[] = {{"image", true}, {"link", true}, {"fifo", false}, {"folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PosixFile> file;
    const Status s =
        PosixFile::OpenImage(folder.Path(c.name), FileMode::OpenExistingRead, false, &file);
    EXPECT_EQ(s.ok(), c.opened) << s.message();
    if (!c.opened) {
      EXPECT_TRUE(s.not_a_file()) << s.message();
    }
  }
  std::unique_ptr<PosixFile> device;
  const Status s = PosixFile::OpenImage("/dev/null", FileMode::OpenExistingRead, false, &device);
  EXPECT_TRUE(s.not_a_file()) << s.message();
}

// The partial file of a running backup (locked through another open file) is refused as in
// use and left whole, under its name; once its lock is gone it is replaced, not emptied.
TEST(ImageFileLocking, LockedPartialFileIsRefusedAndKeptUntilItsWriterEnds) {
  Folder folder;
  const std::string partial = folder.Path("image.partial");
  std::unique_ptr<PosixFile> running;
  ASSERT_TRUE(PosixFile::OpenImage(partial, FileMode::CreateLocked, false, &running).ok());
  uint32_t written = 0;
  ASSERT_TRUE(running->Write("running", 7, &written).ok());
  const ino_t running_inode = Lstat(partial).st_ino;

  std::unique_ptr<PosixFile> second;
  const Status s = PosixFile::OpenImage(partial, FileMode::CreateLocked, false, &second);
  EXPECT_TRUE(s.lock_held()) << s.message();
  EXPECT_EQ(Lstat(partial).st_ino, running_inode) << "the running backup's file lost its name";
  EXPECT_EQ(Read(partial), "running");

  // A hard link to the running file keeps its bytes when the name is taken afterwards.
  ASSERT_EQ(::link(partial.c_str(), folder.Path("kept").c_str()), 0);
  ASSERT_TRUE(running->Close().ok());
  ASSERT_TRUE(PosixFile::OpenImage(partial, FileMode::CreateLocked, false, &second).ok());
  EXPECT_NE(Lstat(partial).st_ino, running_inode);
  EXPECT_EQ(Read(folder.Path("kept")), "running") << "the earlier file was emptied, not replaced";
}

}  // namespace
}  // namespace orvane
