// Risk: a drive list that offers the system's disk or the wrong disk number (or judges the
// system's disks otherwise than the commands do), a size that is wrong or mis-shown, or a
// safe removal that reports an eject that did not happen; checked on simulated disks, which
// run the same list, measurement and removal code as real ones.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "commands/drive_texts.h"
#include "storage/drive_information.h"
#include "storage/drive_list.h"
#include "storage/safe_removal.h"
#include "storage/system_disks.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::SimulatedCards;

// Runs the drive list, the size measurement and the safe removal on simulated disks that a short
// text manifest describes. Most checks are tables of cases, with single tests for mirrors, long
// lists, absent disks and locking. The list tests also hold BuildDriveTable against SystemDisks,
// HoldsRunningSystem and DriveEntriesOfDisk, because a disk withheld by one must not be offered by
// another. The measurement and removal tests look beyond the returned value, at locks left behind
// and at the number of pauses.
constexpr uint64_t MiB = 1024 * 1024;

// Gives the whole list as the user reads it, in table order, so one comparison covers wording,
// order and missing or extra items.
std::vector<std::string> ItemTexts(StorageSystem& storage) {
  std::vector<std::string> texts;
  for (const DriveEntry& e : BuildDriveTable(storage)) texts.push_back(DriveItemText(e));
  return texts;
}

// ---- Drive list

struct ListCase {
  const char* name;
  const char* manifest;
  // The exact texts in list order. The space after the closing bracket belongs to the text.
  std::vector<std::string> items;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// Goes in front of each manifest in kListCases and puts C: on disk 0, so no expected list may
// contain disk 0.
const char kSystemDisk[] = "disk 0 file=sys.img size=1048576\nvolume C disk=0 type=fixed\n";

// A withheld volume takes its whole disk with it: with the current directory on F:, which shares
// disk 1 with E: and G:, all three disappear and only K: on disk 2 stays. A volume whose extents
// cannot be read is different. It is tied to no disk, so E: is dropped while its disk 1 still
// appears, as "Unknown".
const ListCase kListCases[] = {
    {"TwoVolumesOnOneDiskGiveOneItemEach",
     "disk 1 file=a.img size=1048576 removable=yes\nvolume E disk=1\nvolume F disk=1\n",
     {"E Drive    (Disk 1) ", "F Drive    (Disk 1) "}},
    {"ItemsFollowVolumeOrderAcrossDisks",
     "disk 1 file=a.img size=1048576\nvolume H disk=1\n"
     "disk 2 file=b.img size=1048576\nvolume E disk=2\n",
     {"E Drive    (Disk 2) ", "H Drive    (Disk 1) "}},
    {"DisksWithoutVolumeComeLastInDiskOrder",
     "disk 3 file=c.img size=1048576\ndisk 1 file=a.img size=1048576\n"
     "disk 2 file=b.img size=1048576\nvolume G disk=2\n",
     {"G Drive    (Disk 2) ", "Unknown (Disk 1) ", "Unknown (Disk 3) "}},
    {"ExcludedVolumeThatIsNotFirstWithholdsItsWholeDisk",
     "current-directory F:\\work\n"
     "disk 1 file=a.img size=1048576\nvolume E disk=1\nvolume F disk=1\nvolume G disk=1\n"
     "disk 2 file=b.img size=1048576\nvolume K disk=2\n",
     {"K Drive    (Disk 2) "}},
    {"NetworkCurrentDirectoryExcludesOnlyC",
     "current-directory \\\\server\\share\n"
     "disk 1 file=a.img size=1048576\nvolume E disk=1\n",
     {"E Drive    (Disk 1) "}},
    {"VolumeWithUnreadableExtentsCountsForNoDisk",
     "disk 1 file=a.img size=1048576\nvolume E disk=1 extents=fail\n"
     "disk 2 file=b.img size=1048576\nvolume F disk=2\n",
     {"F Drive    (Disk 2) ", "Unknown (Disk 1) "}},
    {"DisksTenAndAboveNeverAppear",
     "disk 9 file=a.img size=1048576\ndisk 10 file=b.img size=1048576\nvolume H disk=10\n"
     "disk 12 file=c.img size=1048576\n",
     {"Unknown (Disk 9) "}},
    {"MirroredCurrentDirectoryVolumeWithholdsBothItsDisks",
     "current-directory D:\\work\n"
     "disk 1 file=a.img size=1048576\ndisk 2 file=b.img size=1048576\n"
     "volume D disk=1 mirror=2\nvolume F disk=2\n"
     "disk 3 file=c.img size=1048576\nvolume E disk=3\n",
     {"E Drive    (Disk 3) "}},
    {"DiskWithoutGeometryIsLeftOut",
     "disk 1 file=a.img size=1048576 geometry=none\nvolume E disk=1\n"
     "disk 2 file=b.img size=1048576 geometry=legacy\n",
     {"Unknown (Disk 2) "}},
};

class DriveListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(DriveListCases, ItemsMatch) {
  const ListCase& c = GetParam();
  SimulatedCards cards(std::string(kSystemDisk) + c.manifest);
  EXPECT_EQ(ItemTexts(cards.storage()), c.items);
  // The list and the commands answer from one rule: no listed disk is one the commands
  // refuse as the system's.
  const std::set<int> system = SystemDisks(cards.storage());
  for (const DriveEntry& e : BuildDriveTable(cards.storage())) {
    EXPECT_FALSE(HoldsRunningSystem(cards.storage(), e.disk_number)) << e.disk_number;
    EXPECT_EQ(system.count(e.disk_number), 0u) << e.disk_number;
  }
  // The loop above would also pass if the rule refused no disk at all, so the disk of C: is
  // checked for the opposite answer.
  EXPECT_TRUE(HoldsRunningSystem(cards.storage(), 0)) << "disk 0 holds C:";
}

// A command that names one disk finds it as the list shows it: the same entries in the same
// order, the same description, and none where the list has none (withheld, absent, or past
// the listed numbers).
TEST_P(DriveListCases, OneDiskGetsExactlyTheTablesEntriesOfIt) {
  SimulatedCards cards(std::string(kSystemDisk) + GetParam().manifest);
  const std::vector<DriveEntry> table = BuildDriveTable(cards.storage());
  // The range goes one step past both ends, so a negative number and one above the highest listed
  // disk are asked for too.
  for (int n = -1; n <= kHighestListedDisk + 1; ++n) {
    SCOPED_TRACE(n);
    std::vector<DriveEntry> expected;
    for (const DriveEntry& e : table) {
      if (e.disk_number == n) expected.push_back(e);
    }
    const std::vector<DriveEntry> found = DriveEntriesOfDisk(cards.storage(), n);
    // This has to stop the test on a mismatch, because the loop below indexes expected by the size
    // of found and could run past its end.
    ASSERT_EQ(found, expected);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(SameDisk(found[i].disk, expected[i].disk));
      EXPECT_EQ(found[i].disk.device_path, expected[i].disk.device_path);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveListCases, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A mirrored system volume does not fit the one-extent answer: traced through all its
// extents, both its disks are withheld, and not offered as "Unknown" or by their other
// volumes.
TEST(DriveList, MirroredSystemVolumeWithholdsBothItsDisks) {
  SimulatedCards cards(
      "disk 0 file=sys0.img size=1048576\ndisk 1 file=sys1.img size=1048576\n"
      "volume C disk=0 type=fixed mirror=1\nvolume D disk=1 type=fixed\n"
      "disk 2 file=card.img size=1048576 removable=yes\nvolume E disk=2\n");
  EXPECT_EQ(ItemTexts(cards.storage()), std::vector<std::string>{"E Drive    (Disk 2) "});
  EXPECT_EQ(SystemDisks(cards.storage()), (std::set<int>{0, 1}));
  EXPECT_TRUE(HoldsRunningSystem(cards.storage(), 1)) << "the mirror's second disk";
  EXPECT_FALSE(HoldsRunningSystem(cards.storage(), 2));
}

TEST(DriveList, TableHoldsMoreThanTenEntriesInItemOrder) {
  std::string manifest = kSystemDisk;
  const std::string letters = "DEFGHIJKLMNO";  // twelve volumes on disks 1 to 3
  for (int d = 1; d <= 3; ++d) {
    manifest += "disk " + std::to_string(d) + " file=d" + std::to_string(d) + ".img size=1048576\n";
  }
  for (size_t i = 0; i < letters.size(); ++i) {
    // Deals the volumes out in turn: D to disk 1, E to disk 2, F to disk 3, G to disk 1 again.
    // Order by letter and order by disk therefore differ, and a table sorted by disk would fail
    // below.
    manifest += std::string("volume ") + letters[i] + " disk=" + std::to_string(1 + i % 3) + "\n";
  }
  SimulatedCards cards(manifest);
  const std::vector<DriveEntry> table = BuildDriveTable(cards.storage());
  ASSERT_EQ(table.size(), letters.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].volume, std::string(1, letters[i]));
    EXPECT_EQ(table[i].disk_number, static_cast<int>(1 + i % 3));
  }
}

// ---- Measurement

struct MeasureCase {
  const char* name;
  const char* disk;  // the statement of disk 1
  MeasureOutcome outcome;
  // In bytes, and 0 for each case whose outcome is not Measured.
  uint64_t size;
};

void PrintTo(const MeasureCase& c, std::ostream* out) { *out << c.name; }

// The tail is what can be read beyond the reported size. 8650752 - 8388608 = 262144 bytes is
// exactly 256 KiB and is added in full. With 512 bytes more the tail is over the limit and is
// ignored altogether, not cut to 256 KiB, so the size stays at 8 MiB. In the legacy case 8226304 -
// 8225280 leaves a tail of 1024 bytes, which is added to the size from the geometry.
const MeasureCase kMeasureCases[] = {
    {"ReportedSizeWithoutTail", "size=8388608", MeasureOutcome::Measured, 8 * MiB},
    {"ReadableTailOfExactly256KiBIsAdded", "size=8650752 reported-size=8388608",
     MeasureOutcome::Measured, 8 * MiB + 0x40000},
    {"ShortReadableTailIsAdded", "size=8389120 reported-size=8388608", MeasureOutcome::Measured,
     8 * MiB + 512},
    {"TailLongerThan256KiBIsIgnored", "size=8651264 reported-size=8388608",
     MeasureOutcome::Measured, 8 * MiB},
    {"LegacyGeometryProductPlusTail", "size=8226304 reported-size=8225280 geometry=legacy",
     MeasureOutcome::Measured, 8226304},
    {"NoGeometryAnswers", "size=8388608 geometry=none", MeasureOutcome::NoGeometry, 0},
    {"DiskHeldByAnotherProgram", "size=8388608 held=yes", MeasureOutcome::LockRefused, 0},
};

class MeasureCases : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureCases, OutcomeAndSize) {
  const MeasureCase& c = GetParam();
  SimulatedCards cards(std::string("disk 1 file=a.img ") + c.disk + "\n");
  // The volume is empty because the manifest puts none on this disk; the number alone selects it.
  const DriveEntry entry{1, ""};
  const DriveMeasurement m = MeasureDrive(cards.storage(), &entry);
  EXPECT_EQ(m.outcome, c.outcome) << m.error.message();
  EXPECT_EQ(m.size, c.size);

  // No handle and no lock outlive the measurement.
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  // Another handle gets the lock only if MeasureDrive has given its own back. In the held=yes case
  // the other program still has the disk, so there the refusal is the expected answer.
  EXPECT_EQ(disk->Lock().ok(), c.outcome != MeasureOutcome::LockRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeasureCases, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureDrive, NothingSelectedOrDiskGone) {
  SimulatedCards cards("disk 1 file=a.img size=1048576\n");
  EXPECT_EQ(MeasureDrive(cards.storage(), nullptr).outcome, MeasureOutcome::NoSelection);
  // The manifest has no disk 4, so this entry is like one from a list built before the card was
  // pulled.
  const DriveEntry missing{4, ""};
  EXPECT_EQ(MeasureDrive(cards.storage(), &missing).outcome, MeasureOutcome::CannotOpen);
}

// ---- Safe removal

struct RemovalCase {
  const char* name;
  const char* manifest;
  const char* volume;
  // True does not prove that the media was ejected: the case with the volume in use expects true
  // together with an empty text.
  bool result;
  const char* printed;
  // How often the pause callback must be called; 0 means that the outcome was settled without
  // waiting.
  int pauses;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

// The drive type is judged before anything is ejected, and a letter without a volume gets the same
// message as a network or RAM drive. When the volume is in use, one pause per attempt is expected
// and nothing is printed, so the caller cannot take the output for a finished eject.
const RemovalCase kRemovalCases[] = {
    {"RemovableCardIsEjected",
     "disk 1 file=a.img size=1048576 removable=yes ejectable=yes\nvolume E disk=1\n", "E", true,
     "Media in Drive E has been ejected safely.\n", 0},
    {"FixedCardThatCannotEjectCanBeRemoved",
     "disk 1 file=a.img size=1048576\nvolume E disk=1 type=fixed\n", "E", true,
     "Media in Drive E can be safely removed.\n", 0},
    {"NetworkDriveHasWrongType", "disk 1 file=a.img size=1048576\nvolume N disk=1 type=remote\n",
     "N", false, "Cannot eject. Drive type is incorrect.\n", 0},
    {"RamDiskHasWrongType", "disk 1 file=a.img size=1048576\nvolume R disk=1 type=ramdisk\n", "R",
     false, "Cannot eject. Drive type is incorrect.\n", 0},
    {"PulledCardHasNoRoot", "disk 1 file=a.img size=1048576\n", "E", false,
     "Cannot eject. Drive type is incorrect.\n", 0},
    {"VolumeInUseIsTriedTwentyTimesAndLeftAlone",
     "disk 1 file=a.img size=1048576 removable=yes ejectable=yes\nvolume E disk=1 held=yes\n", "E",
     true, "", kLockAttempts},
};

class RemovalCases : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalCases, ResultAndText) {
  const RemovalCase& c = GetParam();
  SimulatedCards cards(c.manifest);
  std::ostringstream out;
  int pauses = 0;
  const bool result = SafelyRemoveDrive(cards.storage(), c.volume, out,
                                        [&pauses](std::chrono::milliseconds p) {
                                          // The callback counts instead of sleeping, so the
                                          // retries take no real time, and it checks that the
                                          // length asked for is the agreed one.
                                          EXPECT_EQ(p, kLockRetryPause);
                                          ++pauses;
                                        });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(out.str(), c.printed);
  EXPECT_EQ(pauses, c.pauses);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalCases, ::testing::ValuesIn(kRemovalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A volume whose lock the system refuses while it is mounted (Linux): the lock follows a
// dismount, and a file system in use keeps it refused.
class MountedVolume : public DeviceHandle {
 public:
  explicit MountedVolume(bool busy) : busy_(busy) {}
  // Locking needs no data access, so the three data calls simply fail.
  Status Read(void*, uint32_t, uint32_t*) override { return Status::Error("read"); }
  Status Write(const void*, uint32_t, uint32_t*) override { return Status::Error("write"); }
  Status Seek(int64_t, SeekFrom, uint64_t*) override { return Status::Error("seek"); }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
  // Succeeds only once Dismount has cleared mounted_. A caller that keeps trying to lock without
  // dismounting never gets through.
  Status Lock() override { return mounted_ ? Status::Error("mounted") : Status::Ok(); }
  Status Dismount() override {
    if (busy_) return Status::Error("busy");
    mounted_ = false;
    return Status::Ok();
  }
  // Tells the caller that a refused lock may be due to the mount itself, so a dismount is worth
  // trying.
  bool LockRefusedWhileMounted() const override { return true; }
  bool mounted() const { return mounted_; }

 private:
  bool busy_;
  bool mounted_ = true;
};

TEST(LockDriveVolume, MountedVolumeIsLockedAfterDismountUnlessInUse) {
  int pauses = 0;
  const auto count = [&pauses](std::chrono::milliseconds) { ++pauses; };
  MountedVolume idle(false);
  EXPECT_TRUE(LockDriveVolume(idle, count));
  EXPECT_FALSE(idle.mounted());
  // The refusal caused by the mount costs no waiting: the dismount and the second lock follow
  // without a pause.
  EXPECT_EQ(pauses, 0);

  MountedVolume busy(true);
  EXPECT_FALSE(LockDriveVolume(busy, count));
  // The dismount was refused each time, so the file system in use must still be mounted after the
  // last attempt.
  EXPECT_TRUE(busy.mounted());
  EXPECT_EQ(pauses, kLockAttempts);
}

}  // namespace
}  // namespace orvane
