// Risk: the copy started as root through pkexec is a different program than this one (a
// helper such as env, or a path from the environment), the polkit dialog names something
// else than Orvane, a session value from the environment reaches the root program unchecked,
// or the copy loses what this run needs (loop devices, the Wayland display); a pkexec that is
// not there is taken for one that is (or one in a relative folder is run).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/pkexec_command.h"
#include "app/program_options.h"
#include "support/environment_lookup.h"

namespace orvane {
namespace {

using testing::Environment;
using testing::LookUpIn;

TEST(PkexecCommand, RunsTheProgramItselfWithItsSessionAsCheckedOptions) {
  const std::string exe = "/usr/local/bin/orvane";
  const struct {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
    std::vector<std::string> argv;
  } cases[] = {
      {"nothing to carry", {}, {{"DISPLAY", ":0"}, {"LANG", "ja_JP.UTF-8"}}, {"pkexec", exe}},
      {"arguments kept in order", {"MODE=ALL", "x"}, {}, {"pkexec", exe, "MODE=ALL", "x"}},
      {"wayland session",
       {"SIZE=512"},
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"QT_QPA_PLATFORM", "wayland;xcb"}},
       {"pkexec", exe, "--qt-platform=wayland;xcb", "--wayland-display=wayland-0",
        "--xdg-runtime-dir=/run/user/1000", "SIZE=512"}},
      {"loop devices from the environment", {}, {{"ORVANE_INCLUDE_LOOP", "1"}},
       {"pkexec", exe, "--include-loop"}},
      {"loop devices not asked for", {}, {{"ORVANE_INCLUDE_LOOP", "0"}}, {"pkexec", exe}},
      {"loop devices from the command line", {"--include-loop", "MODE=ALL"}, {},
       {"pkexec", exe, "--include-loop", "MODE=ALL"}},
      {"options given win over the environment",
       {"--wayland-display=wayland-1"},
       {{"WAYLAND_DISPLAY", "wayland-0"}},
       {"pkexec", exe, "--wayland-display=wayland-1"}},
      // Values that could load other code or reach other files as root are left out.
      {"unsafe values dropped",
       {},
       {{"QT_QPA_PLATFORM", "xcb:plugin=/tmp/evil"}, {"WAYLAND_DISPLAY", "../../tmp/sock"},
        {"XDG_RUNTIME_DIR", "relative/dir"}},
       {"pkexec", exe}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramOptions options = SplitProgramOptions(c.args);
    ASSERT_TRUE(options.error.empty()) << options.error;
    const std::vector<std::string> argv = PkexecCommand(exe, options, LookUpIn(c.environment));
    EXPECT_EQ(argv, c.argv);
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[1], exe) << "the program itself must follow pkexec";
    for (const std::string& arg : argv) EXPECT_NE(arg, "env");
    // What the copy receives, it accepts: the options come back as they were sent.
    const ProgramOptions copy =
        SplitProgramOptions(std::vector<std::string>(argv.begin() + 2, argv.end()));
    EXPECT_TRUE(copy.error.empty()) << copy.error;
    EXPECT_EQ(copy.arguments, options.arguments);
  }
}

TEST(SessionOptions, EachIsCheckedBeforeTheProgramUsesIt) {
  const struct {
    std::string arg;
    bool accepted;
  } cases[] = {
      {"--qt-platform=xcb", true},
      {"--qt-platform=wayland;xcb", true},
      {"--qt-platform=offscreen", true},
      {"--qt-platform=", false},
      {"--qt-platform=xcb:foo", false},
      {"--qt-platform=eglfs", false},
      {"--qt-platform=wayland;", false},
      {"--wayland-display=wayland-0", true},
      {"--wayland-display=/run/user/1000/wayland-0", true},
      {"--wayland-display=", false},
      {"--wayland-display=a/b", false},
      {"--wayland-display=/run/../etc/x", false},
      {"--wayland-display=way land", false},
      {"--xdg-runtime-dir=/run/user/1000", true},
      {"--xdg-runtime-dir=run/user", false},
      {"--xdg-runtime-dir=/", false},
      {"--xdg-runtime-dir=/run/user/1000/..", false},
      {"--xdg-runtime-dir=/tmp/$(id)", false},
  };
  for (const auto& c : cases) {
    const ProgramOptions options = SplitProgramOptions({c.arg, "MODE=ALL"});
    EXPECT_EQ(options.error.empty(), c.accepted) << c.arg << ": " << options.error;
    if (c.accepted) {
      EXPECT_EQ(options.arguments, std::vector<std::string>{"MODE=ALL"}) << c.arg;
    } else {
      EXPECT_NE(options.error.find(c.arg.substr(0, c.arg.find('=') + 1)), std::string::npos)
          << "the error names the option: " << options.error;
    }
  }
  const ProgramOptions all = SplitProgramOptions(
      {"--include-loop", "--qt-platform=xcb", "--wayland-display=w", "--xdg-runtime-dir=/r"});
  EXPECT_TRUE(all.include_loop);
  EXPECT_EQ(all.qt_platform, "xcb");
  EXPECT_EQ(all.wayland_display, "w");
  EXPECT_EQ(all.xdg_runtime_dir, "/r");
  EXPECT_TRUE(all.arguments.empty());
}

TEST(FindPkexec, FirstExecutableOnThePathAndNothingElse) {
  char name[] = "/tmp/orvane-pkexec-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string root = name;
  const std::string plain = root + "/plain", runnable = root + "/bin", later = root + "/later",
                    folder = root + "/folder";
  for (const std::string& f : {plain, runnable, later, folder, folder + "/pkexec"}) {
    ASSERT_EQ(::mkdir(f.c_str(), 0755), 0) << f;
  }
  std::ofstream(plain + "/pkexec") << "not runnable\n";
  std::ofstream(runnable + "/pkexec") << "#!/bin/sh\n";
  std::ofstream(later + "/pkexec") << "#!/bin/sh\n";
  ::chmod((plain + "/pkexec").c_str(), 0644);
  ::chmod((runnable + "/pkexec").c_str(), 0755);
  ::chmod((later + "/pkexec").c_str(), 0755);

  const struct {
    std::string path;
    std::string found;
  } cases[] = {
      {runnable, runnable + "/pkexec"},
      {root + "/missing:" + runnable + ":" + later, runnable + "/pkexec"},
      {later + ":" + runnable, later + "/pkexec"},
      {root + "/missing", ""},
      {"", ""},
      {":" + runnable, runnable + "/pkexec"},
      // A file that cannot be run and a folder named pkexec are not pkexec.
      {plain + ":" + folder, ""},
      // A relative folder is never searched, whatever the current folder holds.
      {"bin", ""},
  };
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(root);
  for (const auto& c : cases) {
    const Environment environment = {{"PATH", c.path}};
    EXPECT_EQ(FindPkexec(LookUpIn(environment)), c.found) << "PATH=" << c.path;
  }
  std::filesystem::current_path(cwd);
  for (const std::string& f : {plain, runnable, later}) ::unlink((f + "/pkexec").c_str());
  ::rmdir((folder + "/pkexec").c_str());
  for (const std::string& f : {plain, runnable, later, folder}) ::rmdir(f.c_str());
  ::rmdir(root.c_str());
}

}  // namespace
}  // namespace orvane
