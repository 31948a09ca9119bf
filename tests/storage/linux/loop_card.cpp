/*
 * Builds a partitioned card for tests from a plain file bound to a loop device, so that real file
 * systems can be made and mounted on it. The constructor partitions the file, binds it and sees
 * that each partition has a matching node in /dev; Format and then Mount work on those nodes. The
 * first failure's reason is kept and the constructor simply returns, so a caller must look at the
 * error before using the card. The destructor takes down whatever was set up, mounts first and the
 * folder last.
 */
#include "tests/storage/linux/loop_card.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "storage/linux/proc_parse.h"

extern char** environ;

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

// Reads to the end of the stream and not by file size, which sysfs and /proc do not report truly.
// A file that cannot be opened gives empty text, on which the callers' number parsing then fails.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

// Runs a program without a shell and returns its exit code, or -1 if it could not be started or
// was ended by a signal. Input and output go through temporary files, so neither side can block on
// a full pipe. argv must hold at least the program's name.
int RunProgram(const std::vector<std::string>& argv, const std::string& input,
               std::string* output) {
  char in_template[] = "/tmp/orvane-run-in-XXXXXX";
  char out_template[] = "/tmp/orvane-run-out-XXXXXX";
  const int in_fd = ::mkstemp(in_template);
  const int out_fd = ::mkstemp(out_template);
  if (in_fd < 0 || out_fd < 0) return -1;
  if (::write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  ::lseek(in_fd, 0, SEEK_SET);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output and errors share one open file and so one offset; the two streams follow each other
  // instead of overwriting.
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (rc == 0) {
    // A signal can interrupt the wait; without another try the child would stay unreaped and its
    // exit code be lost.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(in_fd);
  ::close(out_fd);
  // Read by name, since the child's writes have moved the offset of out_fd to the end, and before
  // the name is unlinked.
  if (output) *output = ReadFileText(out_template);
  ::unlink(in_template);
  ::unlink(out_template);
  if (rc != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the first reason why loop cards cannot be used here, or empty text if they can.
std::string LoopDevicesUnavailable() {
  if (::geteuid() != 0) return "needs root to set up loop devices and mount file systems";
  if (!fs::exists("/dev/loop-control")) return "this kernel offers no loop devices";
  for (const char* tool : {"losetup", "sfdisk", "partx", "mkfs.ext4", "mkfs.vfat", "cmp"}) {
    if (!OnPath(tool)) return std::string(tool) + " is not installed (scripts/install-deps.sh)";
  }
  return std::string();
}

LoopCard::LoopCard(uint64_t size, const std::string& layout) {
  char folder[] = "/tmp/orvane-card-XXXXXX";
  if (!::mkdtemp(folder)) {
    Fail("cannot make a temporary folder");
    return;
  }
  folder_ = folder;
  file_ = folder_ + "/card.img";
  {
    std::ofstream create(file_);
  }
  std::error_code ec;
  // Growing the empty file leaves a hole where the file system allows it, so a large card takes
  // little real space.
  fs::resize_file(file_, size, ec);
  if (ec) {
    Fail("cannot size " + file_);
    return;
  }
  std::string out;
  if (RunProgram({"sfdisk", "--quiet", "--no-reread", file_}, layout, &out) != 0) {
    Fail("sfdisk: " + out);
    return;
  }
  // Finding a free device and binding it in one call leaves no gap for another process to take it.
  // device_ is set only on success, so the destructor never detaches a device this card did not
  // bind.
  if (RunProgram({"losetup", "--find", "--show", "--partscan", file_}, "", &out) != 0) {
    Fail("losetup: " + out);
    return;
  }
  device_ = out.substr(0, out.find('\n'));
  // Without udev the kernel's partitions may need asking for, and get no /dev nodes.
  RunProgram({"partx", "--add", device_});
  int partitions = 0;  // the script's lines that are not headers ("label: dos")
  std::istringstream script(layout);
  for (std::string line; std::getline(script, line);) {
    // "label: dos" followed by two lines such as ",8M" counts as 2. A partition line must
    // therefore contain no colon.
    partitions += !line.empty() && line.find(':') == std::string::npos;
  }
  for (int n = 1; n <= partitions; ++n) {
    const std::string sys = "/sys/class/block/" + partition(n) + "/dev";
    // Waits up to 100 times 20 ms, about two seconds. If the partition never appears, the text
    // read below is empty and the failure is reported there.
    for (int wait = 0; wait < 100 && !fs::exists(sys); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    unsigned major = 0, minor = 0;
    if (std::sscanf(ReadFileText(sys).c_str(), "%u:%u", &major, &minor) != 2) {
      Fail("the kernel shows no partition " + partition(n));
      return;
    }
    const std::string node = "/dev/" + partition(n);
    struct stat st;
    if (::stat(node.c_str(), &st) == 0) {
      // Loop names are used again, so a node of the right name may carry an old device number;
      // only the number shows that it leads to this card.
      if (S_ISBLK(st.st_mode) && st.st_rdev == makedev(major, minor)) continue;
      ::unlink(node.c_str());  // a stale node from an earlier card on this loop device
    }
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0) {
      Fail("mknod " + node);
      return;
    }
    // Just the nodes made here are noted, so that the destructor leaves those made by udev alone.
    made_nodes_.push_back(node);
  }
}

LoopCard::~LoopCard() {
  // The latest mount goes first, and a busy one is detached lazily. This precedes removing the
  // folder, which would otherwise delete through the mounted file system.
  for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
    if (::umount2(it->c_str(), 0) != 0) ::umount2(it->c_str(), MNT_DETACH);
  }
  if (!device_.empty()) RunProgram({"losetup", "--detach", device_});
  for (const std::string& node : made_nodes_) ::unlink(node.c_str());
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

void LoopCard::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

// "/dev/loop3" gives "loop3". With no device bound, npos + 1 wraps to 0 and the name is empty.
std::string LoopCard::name() const { return device_.substr(device_.find_last_of('/') + 1); }

std::string LoopCard::partition(int n) const { return name() + "p" + std::to_string(n); }

bool LoopCard::Format(int n, const std::string& mkfs_program) {
  std::string out;
  std::vector<std::string> argv = {mkfs_program};
  // -F keeps mkfs.ext4 from stopping to ask a question, which nobody would answer here.
  if (mkfs_program == "mkfs.ext4") argv.insert(argv.end(), {"-q", "-F"});
  argv.push_back("/dev/" + partition(n));
  if (RunProgram(argv, "", &out) != 0) {
    Fail(mkfs_program + ": " + out);
    return false;
  }
  return true;
}

// Mounts as ext4 only, so the partition needs mkfs.ext4 first. The mount point is handed out and
// noted for unmounting only on success.
bool LoopCard::Mount(int n, std::string* mount_point) {
  const std::string dir = folder_ + "/mnt" + std::to_string(n);
  fs::create_directories(dir);
  const std::string node = "/dev/" + partition(n);
  if (::mount(node.c_str(), dir.c_str(), "ext4", 0, nullptr) != 0) {
    Fail("mount " + node + ": " + std::strerror(errno));
    return false;
  }
  mounts_.push_back(dir);
  *mount_point = dir;
  return true;
}

// Compares device numbers, so a mount is found wherever it lies and whoever made it. A partition
// the kernel does not show counts as not mounted.
bool LoopCard::IsMounted(int n) const {
  unsigned major = 0, minor = 0;
  const std::string dev = ReadFileText("/sys/class/block/" + partition(n) + "/dev");
  if (std::sscanf(dev.c_str(), "%u:%u", &major, &minor) != 2) return false;
  for (const auto& m : ParseMountInfo(ReadFileText("/proc/self/mountinfo"))) {
    if (m.major == major && m.minor == minor) return true;
  }
  return false;
}

}  // namespace orvane::testing
