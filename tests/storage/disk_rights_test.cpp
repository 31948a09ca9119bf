// Risk: a backend that answers the rights question wrongly: the machine's disks offered to a
// process without root rights (every disk then refuses it, and an empty list looks as if no
// card were there), or the simulated disks refused to one (--demo and --simulate, meant to
// run without rights, would ask for them).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

#include "storage/machine_storage.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

constexpr uid_t kNobody = 65534;

struct RightsCase {
  const char* name;
  bool machine;         // the machine's disks, else simulated ones
  bool root;            // asked by root, else by an ordinary user
  const char* refusal;  // nullptr: the disks may be opened
};

void PrintTo(const RightsCase& c, std::ostream* out) { *out << c.name; }

const RightsCase kCases[] = {
    {"MachineDisksOpenForRoot", true, true, nullptr},
    {"MachineDisksAreRefusedWithoutRootWithTheReason", true, false,
     "root rights are needed to open disks"},
    {"SimulatedDisksOpenForRoot", false, true, nullptr},
    {"SimulatedDisksNeedNoRights", false, false, nullptr},
};

// What CheckDiskAccess answers: "" for access, else the refusal. An ordinary user asks from
// a child process that gave up root, when this process runs as root.
std::string AnswerOf(StorageSystem& storage, bool root) {
  const auto answer = [&storage] {
    const Status s = storage.CheckDiskAccess();
    return s.ok() ? std::string() : s.message();
  };
  if (root || ::geteuid() != 0) return answer();
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    if (::seteuid(kNobody) != 0) ::_exit(10);
    const std::string text = answer();
    const bool sent = ::write(pipe_ends[1], text.data(), text.size()) ==
                      static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 11);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "(the child that asked as user " + std::to_string(kNobody) + " failed)";
  }
  return text;
}

class DiskRights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(DiskRights, EachBackendAnswersForTheUserThatAsks) {
  const RightsCase& c = GetParam();
  if (c.root && ::geteuid() != 0) GTEST_SKIP() << "asked by root: the suite runs as a user";
  testing::SimulatedCards cards("disk 1 file=card.img size=1048576\n");
  std::unique_ptr<StorageSystem> machine;
  if (c.machine) {
    const Status s = OpenMachineStorage(MachineStorageOptions(), &machine);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  StorageSystem& storage = c.machine ? *machine : cards.storage();
  EXPECT_EQ(AnswerOf(storage, c.root), c.refusal ? c.refusal : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskRights, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
