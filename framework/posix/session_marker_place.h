// Where the Linux window keeps its single-instance marker: in the runtime folder of the
// desktop session's user, named after the session's display, so that one copy runs per user
// and display. A copy that root runs on a user's behalf (pkexec, sudo) counts for that user:
// its marker lies in the user's folder, where the user's next start finds it; a copy on
// another display, root's on another display included, is another session. Never in a
// shared temporary folder, where another user could take the name first.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace orvane::fw {

// Looks up an environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

struct DesktopSession {
  uid_t user = 0;           // whose session it is
  bool on_behalf = false;   // root runs this copy for `user`
  std::string runtime_dir;  // XDG_RUNTIME_DIR as set, may be empty
  std::string temp_dir;     // TMPDIR when absolute, else "/tmp"
  std::string display_key;  // see DisplayKey
};

// The session of this copy: root (`real_uid` 0) with PKEXEC_UID or SUDO_UID acts for that
// user; every other copy for its own real user.
DesktopSession DescribeDesktopSession(const EnvironmentLookup& environment, uid_t real_uid);

// The display as a part of a file name: "wayland-NAME" from WAYLAND_DISPLAY when set, else
// "x11-NAME" from DISPLAY without its screen number (":0.0" is ":0"), else "no-display".
// Characters other than letters, digits, '.', '_' and '-' become '_'.
std::string DisplayKey(const char* wayland_display, const char* x_display);

// True when `path` is a folder (not a link to one) owned by `user` that no one else may
// enter or change; else false and *why says what is wrong.
bool IsPrivateFolder(const std::string& path, uid_t user, std::string* why);

// The folder for the session's markers: XDG_RUNTIME_DIR, then /run/user/UID, the first that
// is the user's private folder; else TMPDIR/orvane-UID, made private (0700) if it does not
// exist (and given to the user when root makes it) and taken only when private. False and
// *error says why when none will do.
bool SessionMarkerFolder(const DesktopSession& session, std::string* folder, std::string* error);

}  // namespace orvane::fw
