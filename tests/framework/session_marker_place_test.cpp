// Risk: the window's single-instance marker lies where another user can take its name first
// (a shared temporary folder, a folder that is a link or open to others), counts a copy
// root runs for a user as root's own (so the user's next start is not stopped), or mixes
// up desktop sessions: a copy on another display stops this one, or ":0.0" is not ":0".
#include "framework/posix/session_marker_place.h"
#include "support/environment_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace orvane::fw {
namespace {

using testing::Environment;
using testing::LookUpIn;

TEST(SessionMarkerPlace, DisplayKeyNamesTheSessionsDisplay) {
  const struct {
    const char* wayland;
    const char* x11;
    const char* key;
  } cases[] = {
      {"wayland-0", ":0", "wayland-wayland-0"},
      {"/run/user/1000/wayland-1", nullptr, "wayland-_run_user_1000_wayland-1"},
      {nullptr, ":0", "x11-_0"},
      {"", ":0.0", "x11-_0"},
      {nullptr, ":1", "x11-_1"},
      {nullptr, "localhost:10.2", "x11-localhost_10"},
      {nullptr, "host.example:3", "x11-host.example_3"},
      {nullptr, nullptr, "no-display"},
      {"", "", "no-display"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayKey(c.wayland, c.x11), c.key)
        << (c.wayland ? c.wayland : "(unset)") << " " << (c.x11 ? c.x11 : "(unset)");
  }
}

TEST(SessionMarkerPlace, RootCountsForTheUserItRunsFor) {
  const struct {
    Environment environment;
    uid_t real_uid;
    uid_t user;
    bool on_behalf;
  } cases[] = {
      {{{"PKEXEC_UID", "1000"}}, 0, 1000, true},
      {{{"SUDO_UID", "1001"}}, 0, 1001, true},
      {{{"PKEXEC_UID", "1000"}, {"SUDO_UID", "1001"}}, 0, 1000, true},
      {{}, 0, 0, false},
      {{{"PKEXEC_UID", "0"}}, 0, 0, false},
      {{{"PKEXEC_UID", "abc"}}, 0, 0, false},
      {{{"PKEXEC_UID", "-5"}}, 0, 0, false},
      {{{"PKEXEC_UID", "1000x"}, {"SUDO_UID", "1002"}}, 0, 1002, true},
      // Only root acts for another user: an ordinary user's variables change nothing.
      {{{"PKEXEC_UID", "0"}}, 1000, 1000, false},
      {{{"SUDO_UID", "1001"}}, 1000, 1000, false},
  };
  for (const auto& c : cases) {
    const DesktopSession session = DescribeDesktopSession(LookUpIn(c.environment), c.real_uid);
    EXPECT_EQ(session.user, c.user) << c.real_uid;
    EXPECT_EQ(session.on_behalf, c.on_behalf) << c.real_uid;
  }
  const Environment environment = {
      {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "relative"}, {"DISPLAY", ":0.0"}};
  const DesktopSession session = DescribeDesktopSession(LookUpIn(environment), 1000);
  EXPECT_EQ(session.runtime_dir, "/run/user/1000");
  EXPECT_EQ(session.temp_dir, "/tmp");
  EXPECT_EQ(session.display_key, "x11-_0");
}

// Each case in a fresh folder: a runtime folder and a temporary folder as the case makes
// them, for a user who has no /run/user folder. Root makes folders for that user.
class MarkerFolderTest : public ::testing::Test {
 protected:
  static constexpr uid_t kUser = 4242;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
    if (std::filesystem::exists("/run/user/" + std::to_string(kUser))) {
      GTEST_SKIP() << "user " << kUser << " has a runtime folder here";
    }
    char name[] = "/tmp/orvane-marker-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((root_ + "/tmp").c_str(), 01777), 0);
    session_.user = kUser;
    session_.on_behalf = true;
    session_.runtime_dir = root_ + "/run";
    session_.temp_dir = root_ + "/tmp";
    session_.display_key = "x11-_0";
  }
  void TearDown() override {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
  }
  std::string Fallback() const { return session_.temp_dir + "/orvane-" + std::to_string(kUser); }

  std::string root_;
  DesktopSession session_;
};

TEST_F(MarkerFolderTest, TheUsersPrivateRuntimeFolderIsTaken) {
  MakeFolder(session_.runtime_dir, 0700, kUser);
  std::string folder, error;
  ASSERT_TRUE(SessionMarkerFolder(session_, &folder, &error)) << error;
  EXPECT_EQ(folder, session_.runtime_dir);
  EXPECT_FALSE(std::filesystem::exists(Fallback())) << "nothing made in the temporary folder";
}

// A runtime folder that is no private folder of the user is passed over for a folder of
// the user's own under the temporary folder, made 0700 and given to the user.
TEST_F(MarkerFolderTest, RuntimeFolderThatIsNotTheUsersOwnIsPassedOver) {
  const std::string target = root_ + "/target";
  MakeFolder(target, 0700, kUser);
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"open to others", [&] { MakeFolder(session_.runtime_dir, 0755, kUser); }},
      {"another user's", [&] { MakeFolder(session_.runtime_dir, 0700, 0); }},
      {"a link", [&] { ASSERT_EQ(::symlink(target.c_str(), session_.runtime_dir.c_str()), 0); }},
      {"missing", [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    std::string folder, error;
    ASSERT_TRUE(SessionMarkerFolder(session_, &folder, &error)) << error;
    EXPECT_EQ(folder, Fallback());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::filesystem::remove(session_.runtime_dir);
    std::filesystem::remove(Fallback());
  }
}

// What lies under the fallback's name before the program comes is taken only when it is the
// user's private folder: another user's folder, a link or an open folder is refused, with
// the reason, and never changed.
TEST_F(MarkerFolderTest, FallbackMadeByAnotherIsRefusedWithItsReason) {
  const std::string target = root_ + "/target";
  MakeFolder(target, 0700, kUser);
  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"another user's", [&] { MakeFolder(Fallback(), 0700, 1234); }, "belongs to user 1234"},
      {"a link", [&] { ASSERT_EQ(::symlink(target.c_str(), Fallback().c_str()), 0); },
       "is a symbolic link"},
      {"open to others", [&] { MakeFolder(Fallback(), 0777, kUser); }, "has the mode 0777"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    struct stat before {};
    ASSERT_EQ(::lstat(Fallback().c_str(), &before), 0);
    std::string folder, error;
    EXPECT_FALSE(SessionMarkerFolder(session_, &folder, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(::lstat(Fallback().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::filesystem::remove(Fallback());
  }
  // The user's own private folder is taken as it is.
  MakeFolder(Fallback(), 0700, kUser);
  std::string folder, error;
  EXPECT_TRUE(SessionMarkerFolder(session_, &folder, &error)) << error;
  EXPECT_EQ(folder, Fallback());
}

// A copy that does not act for the user cannot give a folder away: root's own folder is no
// folder of the user's, and is refused rather than used.
TEST_F(MarkerFolderTest, FolderThatCannotBeTheUsersIsRefused) {
  session_.on_behalf = false;
  std::string folder, error;
  EXPECT_FALSE(SessionMarkerFolder(session_, &folder, &error));
  EXPECT_NE(error.find("belongs to user 0"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvane::fw
