// Risk: the window started without rights on the machine's disks shows an empty drive list
// (as if no card were there) instead of offering a start with rights or the simulated cards,
// or a refused offer still installs a storage system whose every disk refuses it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/storage_setup.h"
#include "engine/transfer_state.h"
#include "framework/headless/headless_platform.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

constexpr uid_t kNobody = 65534;
constexpr char kOffer[] =
    "Orvane Backup & Recovery needs administrator (root) rights to read and write whole "
    "disks.\n\nStart it again with administrator rights?\n\nWithout them it can run on "
    "simulated cards only: start it with --demo, or with --simulate FOLDER.";

class StorageSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::SetPlatform(&platform_); }
  void TearDown() override {
    SetStorage(nullptr);
    fw::SetPlatform(nullptr);
  }

  fw::HeadlessPlatform platform_;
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
  const auto refused = [this, &before] {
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
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(refused(), 0);
    return;
  }
  // Root asks as an ordinary user from a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::seteuid(kNobody) != 0) ::_exit(16);
    ::_exit(refused());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: started, 2: not the one offer, 4: marker given up, "
                                       "8: another storage installed, 16: no ordinary user";
}

}  // namespace
}  // namespace orvane
