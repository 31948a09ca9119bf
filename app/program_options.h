// The program's own options, taken off the command line before the start-up argument is
// looked for: "--simulate FOLDER" (or "--simulate=FOLDER") runs on the simulated cards
// described in FOLDER, "--demo" on a per-user folder of demo cards, "--include-loop" lists
// loop devices among the cards. A copy started with administrator rights through pkexec
// gets only a minimal environment (the display, XAUTHORITY and the language settings), so
// what else it needs of the user's desktop session comes as options, each checked here:
// "--qt-platform=NAME", "--wayland-display=NAME" and "--xdg-runtime-dir=DIR". "--help" and
// "--version" ask for a text instead of the window; any other argument that begins with '-'
// is an option this program does not know.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvane {

struct ProgramOptions {
  std::string simulate_folder;
  bool demo = false;
  bool include_loop = false;
  // The desktop session to show the window in; empty when not given.
  std::string qt_platform;      // QT_QPA_PLATFORM: "xcb", "wayland", or a list as "wayland;xcb"
  std::string wayland_display;  // WAYLAND_DISPLAY: a socket name or an absolute path
  std::string xdg_runtime_dir;  // XDG_RUNTIME_DIR: an absolute path
  bool help = false;
  bool version = false;
  // The first argument that begins with '-' and is none of the options above; empty when
  // there is none.
  std::string unknown_option;
  // Everything else, in order: the start-up argument is chosen from these.
  std::vector<std::string> arguments;
  // Not empty when the options cannot be used (says why).
  std::string error;
};

ProgramOptions SplitProgramOptions(const std::vector<std::string>& args);

// Whether a value may be taken for QT_QPA_PLATFORM, WAYLAND_DISPLAY or XDG_RUNTIME_DIR of a
// program running as root: names of the known platform plug-ins only (never a plug-in path
// or its options), paths of plain characters without "..".
bool ValidQtPlatform(const std::string& value);
bool ValidWaylandDisplay(const std::string& value);
bool ValidRuntimeDir(const std::string& value);

// Looks up an environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The arguments of a copy of the program started with administrator rights: the options of
// this run that the copy needs (loop devices, from --include-loop or ORVANE_INCLUDE_LOOP=1,
// and the desktop session, from the options given or else the environment, where the value
// is valid), then `options.arguments`.
std::vector<std::string> ElevatedProgramArguments(const ProgramOptions& options,
                                                  const EnvironmentLookup& environment);

}  // namespace orvane
