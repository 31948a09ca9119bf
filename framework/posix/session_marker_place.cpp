/*
 * Works out which user and display a process acts for, and picks a folder private to that user.
 * DescribeDesktopSession reads the environment through the given lookup and fills a DesktopSession
 * with the user, the folders to try and the display key. SessionMarkerFolder takes that record and
 * tries the runtime folders first, then a folder of its own under the temporary folder. A folder
 * is accepted only when IsPrivateFolder agrees, and the reasons for refusals are gathered for the
 * error text.
 */
#include "framework/posix/session_marker_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane::fw {
namespace {

bool ParseUid(const char* text, uid_t* uid) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoul reports overflow through errno and does not reset it on success, so an old error would
  // make a good number fail.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || value > 0x7fffffffUL) return false;
  *uid = static_cast<uid_t>(value);
  return true;
}

std::string FileNamePart(const std::string& text) {
  std::string part;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    part.push_back(plain ? c : '_');
  }
  return part;
}

}  // namespace

DesktopSession DescribeDesktopSession(const EnvironmentLookup& environment, uid_t real_uid) {
  DesktopSession session;
  session.user = real_uid;
  // Only root takes the user from these variables. PKEXEC_UID "1000" gives user 1000 with
  // on_behalf true, "0" gives user 0 with it false, and a value that does not parse lets SUDO_UID
  // decide.
  if (real_uid == 0) {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
      uid_t uid = 0;
      if (ParseUid(environment(name), &uid)) {
        session.user = uid;
        session.on_behalf = uid != 0;
        break;
      }
    }
  }
  if (const char* dir = environment("XDG_RUNTIME_DIR")) session.runtime_dir = dir;
  const char* temp = environment("TMPDIR");
  session.temp_dir = temp && temp[0] == '/' ? temp : "/tmp";
  session.display_key = DisplayKey(environment("WAYLAND_DISPLAY"), environment("DISPLAY"));
  return session;
}

std::string DisplayKey(const char* wayland_display, const char* x_display) {
  if (wayland_display && *wayland_display) {
    return "wayland-" + FileNamePart(wayland_display);
  }
  if (x_display && *x_display) {
    std::string display = x_display;
    // "host:D.S": the screen S is a part of display D, not a display of its own.
    const size_t colon = display.rfind(':');
    if (colon != std::string::npos) {
      // Searching from the last colon keeps dots in the host name: "my.host:10.1" is cut to
      // "my.host:10" and gives "x11-my.host_10".
      const size_t dot = display.find('.', colon);
      if (dot != std::string::npos) display.resize(dot);
    }
    return "x11-" + FileNamePart(display);
  }
  return "no-display";
}

bool IsPrivateFolder(const std::string& path, uid_t user, std::string* why) {
  struct stat st {};
  if (path.empty() || path[0] != '/') {
    *why = "\"" + path + "\" is not an absolute path";
    return false;
  }
  // lstat describes a link itself; stat would follow it, and the link test below could never
  // succeed.
  if (::lstat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    *why = path + " is a symbolic link";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = path + " is not a folder";
    return false;
  }
  if (st.st_uid != user) {
    *why = path + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
           std::to_string(user);
    return false;
  }
  // Group and others must have no access and the owner all of it: 0755 fails the first test, 0600
  // the second.
  if ((st.st_mode & 077) != 0 || (st.st_mode & S_IRWXU) != S_IRWXU) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *why = path + " has the mode " + mode + ", not 0700";
    return false;
  }
  return true;
}

bool SessionMarkerFolder(const DesktopSession& session, std::string* folder, std::string* error) {
  std::string reasons;
  const std::string user_run = "/run/user/" + std::to_string(session.user);
  for (const std::string& candidate : {session.runtime_dir, user_run}) {
    if (candidate.empty()) continue;
    std::string why;
    if (IsPrivateFolder(candidate, session.user, &why)) {
      *folder = candidate;
      return true;
    }
    reasons += why + "; ";
  }

  // No runtime folder: a folder of the user's own under the temporary folder. Made here
  // when missing; one that exists is taken only when it is already the user's and private.
  const std::string own = session.temp_dir + "/orvane-" + std::to_string(session.user);
  if (::mkdir(own.c_str(), 0700) == 0) {
    // Root has just made the folder and owns it, so without the handover the owner check below
    // would refuse it. The group stays as it is.
    if (session.on_behalf && ::lchown(own.c_str(), session.user, static_cast<gid_t>(-1)) != 0) {
      // rmdir may overwrite errno before the message is built.
      const int saved = errno;
      ::rmdir(own.c_str());
      *error = reasons + own + ": cannot be given to user " + std::to_string(session.user) + ": " +
               std::strerror(saved);
      return false;
    }
  } else if (errno != EEXIST) {
    *error = reasons + own + ": " + std::strerror(errno);
    return false;
  }
  std::string why;
  if (!IsPrivateFolder(own, session.user, &why)) {
    *error = reasons + why;
    return false;
  }
  *folder = own;
  return true;
}

}  // namespace orvane::fw
