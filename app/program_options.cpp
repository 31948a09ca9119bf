/*
 * Turns the command line into a ProgramOptions, and turns one back into arguments for a copy
 * started with rights. Both directions share the prefixes and the validators, so the session
 * options that ElevatedProgramArguments writes are ones SplitProgramOptions accepts. Splitting
 * stops at the first unusable value with the error set, whereas an unknown option is only noted
 * and reading goes on.
 */
#include "app/program_options.h"

namespace orvane {

namespace {

const char kSimulate[] = "--simulate";
const char kQtPlatform[] = "--qt-platform=";
const char kWaylandDisplay[] = "--wayland-display=";
const char kRuntimeDir[] = "--xdg-runtime-dir=";

// Searching backwards from position 0 can match only at the very start, so the rest of a long
// argument is not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Letters, digits and "._-", and "/" where `slash` allows it; never "..".
bool PlainCharacters(const std::string& value, bool slash) {
  // Looks for the two dots anywhere, so "a..b" is refused as well as "../b".
  if (value.find("..") != std::string::npos) return false;
  for (char c : value) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-' || (slash && c == '/');
    if (!plain) return false;
  }
  return true;
}

// Takes "--name=VALUE" into *field when `valid` accepts VALUE; sets the error otherwise.
bool TakeSessionOption(const std::string& arg, const char* prefix, bool (*valid)(const std::string&),
                       const char* what, std::string* field, std::string* error) {
  // False lets the caller's || chain try the next prefix. A match returns true even when the value
  // is refused, so the caller has to look at the error as well.
  if (!StartsWith(arg, prefix)) return false;
  *field = arg.substr(std::string(prefix).size());
  if (!valid(*field)) {
    *error = std::string(prefix) + ": \"" + *field + "\" is not " + what + ".";
  }
  return true;
}

}  // namespace

bool ValidQtPlatform(const std::string& value) {
  if (value.empty()) return false;
  size_t start = 0;
  for (;;) {
    // "wayland;xcb" is checked as "wayland", then "xcb". An empty name, as after a trailing ';',
    // matches none of the four and refuses the whole list.
    const size_t end = value.find(';', start);
    const std::string name = value.substr(start, end == std::string::npos ? end : end - start);
    if (name != "xcb" && name != "wayland" && name != "wayland-egl" && name != "offscreen") {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ValidWaylandDisplay(const std::string& value) {
  // A socket name in XDG_RUNTIME_DIR, or the socket's absolute path.
  if (value.empty() || value.size() > 107) return false;
  // A slash is accepted only in an absolute path: "wayland-0" and "/run/user/1000/wayland-0" pass,
  // "run/wayland-0" does not. Reading value[0] relies on the empty value being refused above.
  return PlainCharacters(value, /*slash=*/value[0] == '/');
}

bool ValidRuntimeDir(const std::string& value) {
  // The root folder "/" alone is refused by the lower bound.
  return value.size() > 1 && value.size() < 4096 && value[0] == '/' &&
         PlainCharacters(value, /*slash=*/true);
}

ProgramOptions SplitProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  const std::string simulate = kSimulate;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--include-loop") {
      options.include_loop = true;
    } else if (arg == simulate) {
      // The next argument is taken as the folder whatever it begins with, and the ++i below keeps
      // the loop from reading it again.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        options.error = "--simulate needs the folder of the simulated cards.";
        return options;
      }
      options.simulate_folder = args[++i];
    } else if (StartsWith(arg, simulate + "=")) {
      options.simulate_folder = arg.substr(simulate.size() + 1);
      if (options.simulate_folder.empty()) {
        options.error = "--simulate needs the folder of the simulated cards.";
        return options;
      }
    } else if (TakeSessionOption(arg, kQtPlatform, ValidQtPlatform, "a Qt platform of this program",
                                 &options.qt_platform, &options.error) ||
               TakeSessionOption(arg, kWaylandDisplay, ValidWaylandDisplay, "a Wayland display",
                                 &options.wayland_display, &options.error) ||
               TakeSessionOption(arg, kRuntimeDir, ValidRuntimeDir, "an absolute folder path",
                                 &options.xdg_runtime_dir, &options.error)) {
      if (!options.error.empty()) return options;
    } else if (StartsWith(arg, "-")) {
      // Not passed on as an argument: the program answers it with its usage and ends.
      if (options.unknown_option.empty()) options.unknown_option = arg;
    } else {
      options.arguments.push_back(arg);
    }
  }
  // Tested after the loop because the two options may come in either order.
  if (options.demo && !options.simulate_folder.empty()) {
    options.error = "--demo and --simulate cannot be used together.";
  }
  return options;
}

std::vector<std::string> ElevatedProgramArguments(const ProgramOptions& options,
                                                  const EnvironmentLookup& environment) {
  std::vector<std::string> args;
  const char* loop = environment("ORVANE_INCLUDE_LOOP");
  // Only the exact value "1" turns the variable on; "true" or "01" does not.
  if (options.include_loop || (loop && std::string(loop) == "1")) args.push_back("--include-loop");
  // An option given wins over the environment; a value that is not valid is left out, so
  // that the copy with rights starts (on the display pkexec keeps) instead of refusing.
  const auto session = [&](const std::string& given, const char* variable, const char* prefix,
                           bool (*valid)(const std::string&)) {
    std::string value = given;
    if (value.empty()) {
      const char* set = environment(variable);
      value = set ? set : "";
    }
    // The value is checked again here because it may come from the environment, which
    // SplitProgramOptions never saw.
    if (!value.empty() && valid(value)) args.push_back(prefix + value);
  };
  session(options.qt_platform, "QT_QPA_PLATFORM", kQtPlatform, ValidQtPlatform);
  session(options.wayland_display, "WAYLAND_DISPLAY", kWaylandDisplay, ValidWaylandDisplay);
  session(options.xdg_runtime_dir, "XDG_RUNTIME_DIR", kRuntimeDir, ValidRuntimeDir);
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  return args;
}

}  // namespace orvane
