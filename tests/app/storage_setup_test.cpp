// Risk: the window started without rights on the machine's disks shows an empty drive list
// (as if no card were there) instead of offering a start with rights or the simulated cards,
// a refused offer still installs a storage system whose every disk refuses it, or a system
// without pkexec offers a start that can only fail ("starting pkexec: No such file or
// directory") instead of saying how to get rights.
#include "app/storage_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "engine/transfer_state.h"
#include "framework/headless/headless_platform.h"
#include "resources/strings/string_table.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

constexpr uid_t kNobody = 65534;
constexpr char kOffer[] =
    "Orvane Backup & Recovery needs administrator (root) rights to read and write whole "
    "disks.\n\nStart it again with administrator rights?\n\nWithout them it can run on "
    "simulated cards only: start it with --demo, or with --simulate FOLDER.";

// A folder for PATH that every user may search, with a stand-in "pkexec" or without one.
class PathFolder {
 public:
  explicit PathFolder(bool with_pkexec) {
    char name[] = "/tmp/orvane-path-XXXXXX";
    if (::mkdtemp(name)) folder_ = name;
    ::chmod(folder_.c_str(), 0755);
    if (with_pkexec) {
      std::ofstream(folder_ + "/pkexec") << "#!/bin/sh\nexit 126\n";
      ::chmod((folder_ + "/pkexec").c_str(), 0755);
    }
  }
  ~PathFolder() {
    ::unlink((folder_ + "/pkexec").c_str());
    ::rmdir(folder_.c_str());
  }
  const std::string& path() const { return folder_; }

 private:
  std::string folder_;
};

class StorageSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::SetPlatform(&platform_);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    SetStorage(nullptr);
    fw::SetPlatform(nullptr);
  }

  // Runs `check` as an ordinary user: in this process, or as root in a child process that
  // gives up its rights. `check` answers a bit set of faults; 0 passes.
  void AsOrdinaryUser(const std::function<int()>& check, const char* legend) {
    if (::geteuid() != 0) {
      EXPECT_EQ(check(), 0) << legend;
      return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::seteuid(kNobody) != 0) ::_exit(16);
      ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << legend << ", 16: no ordinary user";
  }

  fw::HeadlessPlatform platform_;
  std::string saved_path_;
};

TEST_F(StorageSetupTest, MachineDisksWithRightsAreInstalledWithoutAQuestion) {
  if (::geteuid() != 0) GTEST_SKIP() << "the machine's disks need root rights";
  bool released = false;
  EXPECT_TRUE(SetUpStorage(ProgramOptions(), [&released] { released = true; }));
  EXPECT_TRUE(platform_.boxes.empty());
  EXPECT_FALSE(released);
  EXPECT_TRUE(Storage().CheckDiskAccess().ok());
}

// The offer is answered No (the headless platform's answer to a Yes/No box): nothing is
// started, the marker is kept, and the storage installed before stays.
TEST_F(StorageSetupTest, WithoutRightsTheStartWithRightsIsOfferedAndNoEndsTheProgram) {
  testing::SimulatedCards before("disk 1 file=card.img size=1048576\n");
  const PathFolder with_pkexec(true);
  ::setenv("PATH", with_pkexec.path().c_str(), 1);
  AsOrdinaryUser(
      [this, &before] {
        bool released = false;
        const bool started = SetUpStorage(ProgramOptions(), [&released] { released = true; });
        int faults = 0;
        if (started) faults |= 1;
        if (platform_.boxes.size() != 1 || platform_.boxes[0].text != kOffer ||
            platform_.boxes[0].caption != "Message") {
          faults |= 2;
        }
        if (released) faults |= 4;
        if (&Storage() != &before.storage()) faults |= 8;
        return faults;
      },
      "1: started, 2: not the one offer, 4: marker given up, 8: another storage installed");
}

// No pkexec on PATH: no offer of a start that cannot happen, but one box, in the user's
// language, that says how to get rights; nothing is started and the marker is kept.
TEST_F(StorageSetupTest, WithoutPkexecTheBoxSaysHowToGetRights) {
  testing::SimulatedCards before("disk 1 file=card.img size=1048576\n");
  const PathFolder without_pkexec(false);
  ::setenv("PATH", without_pkexec.path().c_str(), 1);
  for (Language language : {Language::English, Language::Japanese}) {
    SCOPED_TRACE(language == Language::English ? "English" : "Japanese");
    platform_.boxes.clear();
    SetLanguage(language);
    AsOrdinaryUser(
        [this, &before, language] {
          bool released = false;
          const bool started = SetUpStorage(ProgramOptions(), [&released] { released = true; });
          int faults = 0;
          if (started) faults |= 1;
          if (platform_.boxes.size() != 1) return faults | 2;
          const fw::MessageBoxRecord& box = platform_.boxes[0];
          if (box.text != LoadTextIn(IDS_RIGHTS_HOW_TO_GET, language) || box.caption != "Error" ||
              (box.style & fw::kBoxYesNo)) {
            faults |= 2;
          }
          // What the user is told to do: install pkexec, or start the program as root.
          const char* musts[] = {"pkexec", "policykit-1", "sudo orvane", "--demo"};
          for (const char* must : musts) {
            if (box.text.find(must) == std::string::npos) faults |= 32;
          }
          if (released) faults |= 4;
          if (&Storage() != &before.storage()) faults |= 8;
          return faults;
        },
        "1: started, 2: not the one box of how to get rights, 4: marker given up, "
        "8: another storage installed, 32: a way to get rights left out");
  }
  SetLanguage(UserInterfaceLanguage());
}

}  // namespace
}  // namespace orvane
