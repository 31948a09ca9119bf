// Risk: the simulated disks answering a request differently from a real system, so that
// tests pass against behaviour no real card has (an image file's lock and rename among
// them); or a fault that silently does not fire (a stall that does not hold, or holds for
// ever).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/worker_support.h"
#include "storage/simulated/manifest.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

using testing::PatternBytes;
using testing::SimulatedCards;

// Each test describes disks, volumes and faults in a short manifest, from which SimulatedCards
// builds a storage that is used through the same interfaces as a real one. Effects are checked
// twice where it matters: through the device or stream handle, and in the backing files, which the
// ReadFile, WriteFile and FileSize helpers reach without passing through the simulated device.
// Locks belong to open handles, so the order in which handles are opened, closed or reset is part
// of what many tests check. Faults are bound to a byte offset or to a request and show themselves
// only when a read or write gets there.
constexpr uint64_t MiB = 1024 * 1024;

TEST(SimulatedManifest, MalformedStatementsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"disk x file=a.img size=1", "line 1"},
      {"disk 1 size=10", "needs file="},
      {"\ndisk 1 file=a.img size=ten", "line 2"},
      {"volume E disk=1", "missing disk"},
      {"disk 1 file=a size=1\nfault disk=2 read-error-at=5", "not declared"},
      {"frobnicate", "unknown statement"},
      {"disk 1 file=a size=1\nfault disk=1 read-delay-ms=60001", "bad fault"},
      {"disk 1 file=a size=1\nfault disk=1 stall-ms=soon", "bad fault"},
      {"disk 1 file=a size=1 kind=floppy", "bad disk option kind=floppy"},
  };
  for (const auto& [text, expected] : cases) {
    SimulatedManifest manifest;
    Status s = ParseManifest(text, &manifest);
    EXPECT_FALSE(s.ok()) << text;
    EXPECT_NE(s.message().find(expected), std::string::npos) << s.message();
  }
}

TEST(SimulatedDisks, ReadsStopAtReadableSizeWhileGeometryReportsLess) {
  SimulatedCards cards("disk 1 file=c.img size=1049600 reported-size=1048576\n");
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  DiskGeometryEx geometry;
  ASSERT_TRUE(disk->GetDriveGeometryEx(&geometry).ok());
  EXPECT_EQ(geometry.disk_size, 1048576u);
  EXPECT_EQ(geometry.geometry.bytes_per_sector, 512u);

  std::vector<uint8_t> buffer(4096);
  uint32_t got = 0;
  // The medium holds 1049600 bytes but reports 1048576. A read of 4096 from the reported end gets
  // the 1024 that are left, and succeeds.
  ASSERT_TRUE(disk->Seek(1048576, SeekFrom::Begin).ok());
  ASSERT_TRUE(disk->Read(buffer.data(), 4096, &got).ok());
  EXPECT_EQ(got, 1024u) << "the readable tail past the reported size";
  ASSERT_TRUE(disk->Read(buffer.data(), 4096, &got).ok());
  EXPECT_EQ(got, 0u) << "past the medium a read gives no bytes";
  // The position is now at 1049600, the true end. Reading there succeeds with no bytes, but
  // writing must be an error, or lost data would go unnoticed.
  uint32_t written = 0;
  EXPECT_FALSE(disk->Write(buffer.data(), 512, &written).ok()) << "writes past the end fail";
}

TEST(SimulatedDisks, LegacyOnlyAndSilentGeometry) {
  // 8225280 is 255 * 63 * 512, a whole cylinder of the common translation, so a product of
  // cylinders, tracks, sectors and bytes can meet the size exactly.
  SimulatedCards cards(
      "disk 1 file=a.img size=8225280 geometry=legacy\n"
      "disk 2 file=b.img size=8225280 geometry=none\n");
  std::unique_ptr<DeviceHandle> legacy, silent;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &legacy).ok());
  ASSERT_TRUE(cards.storage().OpenDisk(2, &silent).ok());
  DiskGeometryEx ex;
  DiskGeometry g;
  // A legacy disk refuses the newer request and answers the older one, which is the case a
  // caller's fallback needs. A disk with geometry=none refuses the older one too.
  EXPECT_FALSE(legacy->GetDriveGeometryEx(&ex).ok());
  ASSERT_TRUE(legacy->GetDriveGeometry(&g).ok());
  EXPECT_EQ(g.cylinders * g.tracks_per_cylinder * g.sectors_per_track * g.bytes_per_sector,
            8225280u);
  EXPECT_FALSE(silent->GetDriveGeometry(&g).ok());
}

TEST(SimulatedDisks, LockIsExclusiveAndRefusedWhenHeld) {
  SimulatedCards cards(
      "disk 1 file=a.img size=1048576\n"
      "disk 2 file=b.img size=1048576 held=yes\n"
      "volume F disk=2 held=yes\n");
  std::unique_ptr<DeviceHandle> first, second, held, volume;
  // Any number of handles may be open on a disk; the lock belongs to one of them. The second
  // handle needs no reopening to take it once the first is gone.
  ASSERT_TRUE(cards.storage().OpenDisk(1, &first).ok());
  ASSERT_TRUE(cards.storage().OpenDisk(1, &second).ok());
  ASSERT_TRUE(first->Lock().ok());
  EXPECT_FALSE(second->Lock().ok());
  first.reset();  // the lock goes with the handle
  EXPECT_TRUE(second->Lock().ok());
  // held=yes stands for another program's hold: opening still works, and only the lock, and for a
  // volume the dismount, are refused.
  ASSERT_TRUE(cards.storage().OpenDisk(2, &held).ok());
  EXPECT_FALSE(held->Lock().ok());
  ASSERT_TRUE(cards.storage().OpenVolume("F", Access::ReadWrite, &volume).ok());
  EXPECT_FALSE(volume->Lock().ok());
  EXPECT_FALSE(volume->Dismount().ok());
}

TEST(SimulatedDisks, EjectedCardIsGoneWithItsVolume) {
  SimulatedCards cards("disk 1 file=a.img size=1048576 removable=yes ejectable=yes\nvolume E disk=1\n");
  std::unique_ptr<DeviceHandle> volume, disk;
  ASSERT_TRUE(cards.storage().OpenVolume("E", Access::ReadWrite, &volume).ok());
  EXPECT_EQ(cards.storage().GetDriveType("E"), DriveType::Removable);
  // Lock, dismount, removal setting, eject: all go through one volume handle, which is still open
  // when the card vanishes from the storage.
  ASSERT_TRUE(volume->Lock().ok());
  ASSERT_TRUE(volume->Dismount().ok());
  ASSERT_TRUE(volume->SetMediumRemoval(false).ok());
  ASSERT_TRUE(volume->EjectMedium().ok());
  EXPECT_EQ(cards.storage().GetDriveType("E"), DriveType::NoRootDir);
  EXPECT_FALSE(cards.storage().OpenDisk(1, &disk).ok());
  EXPECT_TRUE(cards.storage().VolumeNames().empty());
}

TEST(SimulatedDisks, FlippedByteReachesTheMediumAndIsReadBack) {
  SimulatedCards cards("disk 1 file=a.img size=1048576\nfault disk=1 flip-on-write-at=700\n");
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  std::vector<uint8_t> data = PatternBytes(4096, 1), back(4096);
  uint32_t n = 0;
  ASSERT_TRUE(disk->Write(data.data(), 4096, &n).ok());
  // The write moved the position on by 4096, so the read must first go back to the start.
  ASSERT_TRUE(disk->Seek(0, SeekFrom::Begin).ok());
  ASSERT_TRUE(disk->Read(back.data(), 4096, &n).ok());
  // XOR with 0xFF turns over all eight bits, so the byte differs whatever the pattern held there.
  // The write reported success all the same, so only reading back reveals the fault.
  EXPECT_EQ(back[700], data[700] ^ 0xFF);
  // With this one byte put right the buffers must be equal, which proves that no other byte was
  // touched.
  back[700] = data[700];
  EXPECT_TRUE(back == data);
}

TEST(SimulatedDisks, StalledWriteHoldsUntilReleasedThenGoesOnOnce) {
  SimulatedCards cards("disk 1 file=a.img size=1048576\nfault disk=1 stall-write-at=4096\n");
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  // The write covers 0 to 8191, so the stall at 4096 falls in its middle.
  const std::vector<uint8_t> data = PatternBytes(8192, 3);
  // Read by this thread while the writer runs, hence atomic. The plain Status is read only after
  // join, which makes the writer's result visible here.
  std::atomic<bool> returned{false};
  Status written;
  std::thread writer([&] {
    uint32_t n = 0;
    written = disk->Write(data.data(), 8192, &n);
    returned = true;
  });
  // Without this wait, a false flag might only mean that the thread had not started yet.
  ASSERT_TRUE(cards.WaitForStall("stalled-disk-1"));
  EXPECT_FALSE(returned.load()) << "the write went on while the stall held";
  // While the stall holds, the bytes from its offset on are still the zeros of a new card.
  EXPECT_EQ(cards.ReadFile("a.img", 4096, 16), std::vector<uint8_t>(16, 0));
  cards.ReleaseStall("stalled-disk-1");
  writer.join();
  EXPECT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(cards.ReadFile("a.img", 0, 8192), data);
  // A stall fires once: the same range is written again at once.
  uint32_t n = 0;
  ASSERT_TRUE(disk->Seek(0, SeekFrom::Begin).ok());
  ASSERT_TRUE(disk->Write(data.data(), 8192, &n).ok());
  EXPECT_FALSE(cards.StallHolds("stalled-disk-1"));
}

TEST(SimulatedDisks, TimedStallOfAnImageReadEndsByItself) {
  SimulatedCards cards("fault image stall-read-at=0 stall-ms=300\n");
  cards.WriteFile("image.bin", 0, PatternBytes(4096, 4));
  std::unique_ptr<ByteStream> image;
  ASSERT_TRUE(cards.storage().OpenImageFile(cards.Path("image.bin"), FileMode::OpenExistingRead,
                                            &image).ok());
  std::vector<uint8_t> back(4096);
  uint32_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  // The read runs on this thread, so nobody could release the stall; the call returns only because
  // stall-ms ends it.
  ASSERT_TRUE(image->Read(back.data(), 4096, &n).ok());
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(back, PatternBytes(4096, 4));
  EXPECT_FALSE(cards.StallHolds("stalled-image"));
}

TEST(SimulatedDisks, DeleteDriveLayoutWipesBothEnds) {
  SimulatedCards cards("disk 1 file=a.img size=4194304\n");
  // The card is filled with a pattern first, because a new one is zero already and a wipe would
  // not show.
  cards.WriteFile("a.img", 0, PatternBytes(4 * MiB, 2));
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  ASSERT_TRUE(disk->DeleteDriveLayout().ok());
  EXPECT_EQ(cards.ReadFile("a.img", 0, 34 * 512), std::vector<uint8_t>(34 * 512, 0));
  EXPECT_EQ(cards.ReadFile("a.img", 4 * MiB - 33 * 512, 33 * 512), std::vector<uint8_t>(33 * 512, 0));
  // The sector at 17408, just behind the wiped 34, still holds data: the wipe is confined to the
  // ends and does not clear the card.
  EXPECT_NE(cards.ReadFile("a.img", 34 * 512, 512), std::vector<uint8_t>(512, 0));
}

TEST(SimulatedDisks, ReadDelayMakesEveryReadTakeItsTime) {
  SimulatedCards cards("disk 1 file=c.img size=1048576\nfault disk=1 read-delay-ms=40\n");
  std::unique_ptr<DeviceHandle> disk;
  ASSERT_TRUE(cards.storage().OpenDisk(1, &disk).ok());
  std::vector<uint8_t> buffer(4096);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    uint32_t got = 0;
    ASSERT_TRUE(disk->Read(buffer.data(), 4096, &got).ok());
    EXPECT_EQ(got, 4096u);
  }
  // Three reads one after another at 40 ms each make at least 120 ms; a delay applied only to the
  // first read would end far sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

// The lock of a running backup's image file: a second writer is refused and changes
// nothing; once the first has closed, the file is taken over and emptied.
TEST(SimulatedImageFiles, LockedImageKeepsOutASecondWriterUntilClosed) {
  SimulatedCards cards("disk 0 file=sys.img size=1048576\nvolume C disk=0\n");
  StorageSystem& storage = cards.storage();
  std::unique_ptr<ByteStream> first, second;
  // The drive path C:\x.partial is the backing file volumes/C/x.partial, whose size is checked
  // below.
  ASSERT_TRUE(storage.OpenImageFile("C:\\x.partial", FileMode::CreateLocked, &first).ok());
  uint32_t written = 0;
  ASSERT_TRUE(first->Write("first", 5, &written).ok());
  Status s = storage.OpenImageFile("C:\\x.partial", FileMode::CreateLocked, &second);
  EXPECT_FALSE(s.ok());
  // lock_held tells this refusal from other failures to open, so a caller can say that the file is
  // in use.
  EXPECT_TRUE(s.lock_held()) << s.message();
  EXPECT_FALSE(second);
  // Still the 5 bytes of "first": the file may be emptied only after the lock is won, never on the
  // way to a refusal.
  EXPECT_EQ(cards.FileSize("volumes/C/x.partial"), 5u) << "the refused writer emptied the file";
  ASSERT_TRUE(first->Close().ok());
  s = storage.OpenImageFile("C:\\x.partial", FileMode::CreateLocked, &second);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(cards.FileSize("volumes/C/x.partial"), 0u);
}

// The end of a backup: the partial file takes the image's name in one step while its handle
// still holds the lock; a folder under that name is never replaced.
TEST(SimulatedImageFiles, RenameReplacesTheImageAndTheHandleKeepsItsLock) {
  SimulatedCards cards("disk 0 file=sys.img size=1048576\nvolume C disk=0\n");
  StorageSystem& storage = cards.storage();
  // Old and new contents are both 3 bytes long, so the size could not tell them apart and the
  // bytes themselves are compared.
  cards.WriteFile("volumes/C/x.bin", 0, {'o', 'l', 'd'});
  std::unique_ptr<ByteStream> partial, other;
  ASSERT_TRUE(storage.OpenImageFile("C:\\x.bin.partial", FileMode::CreateLocked, &partial).ok());
  uint32_t written = 0;
  ASSERT_TRUE(partial->Write("new", 3, &written).ok());
  // Done while partial is still open and locked, so there is no moment in which another writer
  // could take the file between the rename and the close.
  Status s = storage.RenameFile("C:\\x.bin.partial", "C:\\x.bin");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(storage.FileExists("C:\\x.bin.partial"));
  EXPECT_TRUE(cards.ReadWholeFile("volumes/C/x.bin") == std::vector<uint8_t>({'n', 'e', 'w'}));
  // The lock goes with the open file and not with its name: the new name is refused although it
  // was never opened under that name. The size checked next shows that the refused open did not
  // empty the finished image.
  s = storage.OpenImageFile("C:\\x.bin", FileMode::CreateLocked, &other);
  EXPECT_TRUE(s.lock_held()) << "the lock did not follow the renamed file: " << s.message();
  EXPECT_EQ(cards.FileSize("volumes/C/x.bin"), 3u);
  ASSERT_TRUE(partial->Close().ok());

  std::filesystem::create_directory(cards.Path("volumes/C/folder"));
  // The pointer is used again for a second partial file, whose rename onto the folder must fail
  // and leave both the file and the folder in place.
  ASSERT_TRUE(storage.OpenImageFile("C:\\y.partial", FileMode::CreateLocked, &partial).ok());
  EXPECT_FALSE(storage.RenameFile("C:\\y.partial", "C:\\folder").ok());
  EXPECT_TRUE(storage.FileExists("C:\\y.partial"));
  EXPECT_TRUE(std::filesystem::is_directory(cards.Path("volumes/C/folder")));
}

TEST(SimulatedPaths, DriveLettersMapToVolumeFoldersAndLocateTheirDisk) {
  SimulatedCards cards(
      "current-directory C:\\Users\\Tech\n"
      "disk 0 file=sys.img size=1048576\nvolume C disk=0 type=fixed free=5000\n"
      "disk 1 file=card.img size=1048576 removable=yes\nvolume E disk=1\n");
  StorageSystem& storage = cards.storage();
  std::unique_ptr<ByteStream> file;
  ASSERT_TRUE(storage.OpenImageFile("e:\\Backup.bin", FileMode::CreateNew, &file).ok());
  // Closes the new file before it is looked up under the other case of its letter.
  file.reset();
  EXPECT_TRUE(storage.FileExists("E:\\Backup.bin")) << "letters compare without case";

  PathLocation location;
  ASSERT_TRUE(storage.LocatePath("e:\\Backup.bin", &location).ok());
  EXPECT_EQ(location.volume, "E");
  EXPECT_EQ(location.disk_number, 1);
  // card.bin has no drive letter, so it belongs to C:\Users\Tech and with that to volume C, though
  // the file does not exist.
  ASSERT_TRUE(storage.LocatePath("card.bin", &location).ok());
  EXPECT_EQ(location.volume, "C") << "a relative path lies in the current directory";
  ASSERT_TRUE(storage.LocatePath(cards.folder() + "/volumes/E/Backup.bin", &location).ok());
  EXPECT_EQ(location.disk_number, 1) << "the host spelling of the same file";

  uint64_t free_bytes = 0;
  // Drive.bin does not exist either; the free space asked for is that of the volume it would lie
  // on, as set by free=5000.
  ASSERT_TRUE(storage.FreeSpace("C:\\Drive.bin", &free_bytes).ok());
  EXPECT_EQ(free_bytes, 5000u);
  // E lies on the removable card and stays on offer.
  EXPECT_EQ(storage.ExcludedVolumeNames(), std::vector<std::string>{"C"});
}

// C stays excluded although the current directory has moved to D, so the two reasons for excluding
// a volume add up.
TEST(SimulatedPaths, CurrentDirectoryOnAnotherDriveIsExcludedToo) {
  SimulatedCards cards(
      "current-directory D:\\Work\n"
      "disk 0 file=sys.img size=1048576\nvolume C disk=0\nvolume D disk=0\n");
  EXPECT_EQ(cards.storage().ExcludedVolumeNames(), (std::vector<std::string>{"C", "D"}));
}

}  // namespace
}  // namespace orvane
