// Risk: an image whose SHA-256 file does not match it, or is missing, stale or unreadable,
// restored or verified as good; a backup that leaves no proof, a wrong one, or one for an
// image that does not exist; a job record that is missing or names another hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/backup_steps.h"
#include "commands/disk_steps.h"
#include "commands/job_record.h"
#include "commands/operation_end.h"
#include "commands/recovery_steps.h"
#include "engine/image_checksum.h"
#include "engine/partial_image.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"
#include "stream/sha256.h"
#include "tests/support/simulated_cards.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kCardSize = 40 * MiB;

// Card 1 holds data; card 2, as large, is blank: the target of a recovery.
std::string TwoCards(const std::string& faults = "") {
  return "disk 1 file=card.img size=" + std::to_string(kCardSize) +
         " removable=yes ejectable=yes\nvolume E disk=1\n" + "disk 2 file=blank.img size=" +
         std::to_string(kCardSize) + " removable=yes ejectable=yes\nvolume F disk=2\n" + faults;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<Sha256> hash;
  EXPECT_TRUE(NewSha256(&hash).ok());
  Sha256Digest digest{};
  EXPECT_TRUE(hash->Update(bytes.data(), bytes.size()).ok());
  EXPECT_TRUE(hash->Final(&digest).ok());
  return DigestHex(digest);
}

// The backup as the command line runs it, up to its end.
OperationEnd Backup(const std::string& image, bool compressed) {
  CardKind = CardKindSd;
  StartupMode = StartupModeAll;
  DriveSize = kCardSize;
  TransferPaused = 0;
  ImagePath = image;
  EXPECT_TRUE(CreateImageFile(ImagePath).ok());
  TransferState = StateBackup;
  VerifyEnabled = 1;
  EXPECT_TRUE(PlanBackup().ok());
  EXPECT_TRUE(TakeDiskForBackup(1, {}).ok());
  EXPECT_TRUE(StartBackup(compressed).ok());
  EXPECT_TRUE(testing::WaitUntil([] { return BackupRemaining.load() == 0; }));
  return FinishBackup({});
}

// The recovery (or verification) of `image` onto `disk` as the command examines it first.
testing::Outcome Recover(const std::string& image, int disk, bool verify_only) {
  bool compressed = false;
  const StepResult examined = ExamineImage(image, &compressed);
  EXPECT_TRUE(examined.ok()) << examined.text;
  if (verify_only) {
    testing::BeginVerify(disk, image, compressed, CardKindSd, StartupModeAll, 0);
    return testing::WaitForVerify();
  }
  return testing::RunRecovery(disk, image, compressed, CardKindSd, StartupModeAll, 0);
}

struct Form {
  const char* name;
  bool compressed;
};
const Form kForms[] = {{"raw", false}, {"compressed", true}};

class ImageProofTest : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override { ResetTransferState(); }
  void TearDown() override { ResetTransferState(); }
};

TEST_P(ImageProofTest, BackupWritesTheSha256ThatSha256sumChecksAndAJobRecordNamingIt) {
  SimulatedCards cards(TwoCards());
  cards.WriteFile("card.img", 0, PatternBytes(kCardSize, 7));
  // A stale proof of an earlier image of the same name is replaced.
  cards.WriteFile("image.bin.sha256", 0, std::vector<uint8_t>(70, 'a'));
  const OperationEnd end = Backup(cards.Path("image.bin"), GetParam().compressed);
  ASSERT_FALSE(end.failed) << end.failure.text;

  const std::string hex = Sha256Of(cards.ReadWholeFile("image.bin"));
  EXPECT_EQ(ImageDigest, hex);
  EXPECT_EQ(Text(cards.ReadWholeFile("image.bin.sha256")), hex + "  image.bin\n");
  EXPECT_FALSE(fs::exists(cards.Path("image.bin.sha256.partial")));
#ifndef _WIN32
  // The real tool, from the image's folder, as a technician checks it.
  const std::string check = "cd '" + cards.folder() + "' && sha256sum -c image.bin.sha256 >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
#endif

  const std::string record = Text(cards.ReadWholeFile("image.bin.job.txt"));
  for (const std::string line :
       {"Image file: " + cards.Path("image.bin"), std::string("Card kind: SD card"),
        "Range copied: first part " + std::to_string(kCardSize) + " bytes, gap 0 bytes, tail 0 bytes",
        std::string("Form: ") + (GetParam().compressed ? "compressed (ZIP)" : "raw"),
        std::string("Verify: on"), std::string("Result: completed"), "SHA-256: " + hex}) {
    EXPECT_NE(record.find(line + "\n"), std::string::npos) << line << "\nin:\n" << record;
  }
  EXPECT_NE(record.find("Started: 20"), std::string::npos) << record;
}

TEST_P(ImageProofTest, FailedBackupLeavesNoProofForAnImageThatDoesNotExist) {
  SimulatedCards cards(TwoCards("fault disk=1 read-error-at=" + std::to_string(20 * MiB) + "\n"));
  const OperationEnd end = Backup(cards.Path("image.bin"), GetParam().compressed);
  EXPECT_TRUE(end.failed);
  EXPECT_TRUE(ImageDigest.empty());
  EXPECT_FALSE(cards.storage().FileExists(cards.Path("image.bin")));
  EXPECT_FALSE(cards.storage().FileExists(cards.Path("image.bin.sha256")));
  EXPECT_FALSE(cards.storage().FileExists(cards.Path("image.bin.job.txt")));
}

// A byte of the image changed after its backup: a recovery never gives the card its start
// and fails; a verification fails although the card matches the image (the card carries
// the same change). For a ZIP the byte changed is one its reader does not check (the
// central directory's "version made by"), so only the SHA-256 can tell.
TEST_P(ImageProofTest, ImageChangedAfterItsBackupIsNeitherRecoveredNorVerified) {
  SimulatedCards cards(TwoCards());
  const std::vector<uint8_t> data = PatternBytes(kCardSize, 11);
  cards.WriteFile("card.img", 0, data);
  ASSERT_FALSE(Backup(cards.Path("image.bin"), GetParam().compressed).failed);
  const uint64_t length = cards.FileSize("image.bin");
  uint64_t at = 5 * MiB + 3;
  if (GetParam().compressed) {
    // End of central directory (22 bytes) at the end; the directory's offset at +16.
    const std::vector<uint8_t> eocd = cards.ReadFile("image.bin", length - 22, 22);
    uint64_t directory = 0;
    for (int i = 3; i >= 0; --i) directory = directory << 8 | eocd[16 + i];
    if (directory == 0xFFFFFFFFu) GTEST_SKIP() << "a ZIP64 archive";
    at = directory + 4;  // version made by
  } else {
    std::vector<uint8_t> card_byte = {static_cast<uint8_t>(data[at] ^ 0x5A)};
    cards.WriteFile("card.img", at, card_byte);  // the card carries the same change
  }
  std::vector<uint8_t> byte = cards.ReadFile("image.bin", at, 1);
  byte[0] ^= 0x5A;
  cards.WriteFile("image.bin", at, byte);

  testing::Outcome verified = Recover(cards.Path("image.bin"), 1, /*verify_only=*/true);
  EXPECT_TRUE(verified.failed);
  EXPECT_NE(verified.error.find("SHA-256"), std::string::npos) << verified.error;

  testing::Outcome recovered = Recover(cards.Path("image.bin"), 2, /*verify_only=*/false);
  EXPECT_TRUE(recovered.failed);
  EXPECT_NE(recovered.error.find("SHA-256"), std::string::npos) << recovered.error;
  EXPECT_EQ(cards.ReadFile("blank.img", 0, MiB), std::vector<uint8_t>(MiB, 0))
      << "a card whose image does not match its proof must not get its start";
}

TEST_P(ImageProofTest, ImageWithoutAProofOrWithItsOwnIsRecoveredAndVerified) {
  SimulatedCards cards(TwoCards());
  const std::vector<uint8_t> data = PatternBytes(kCardSize, 13);
  cards.WriteFile("card.img", 0, data);
  ASSERT_FALSE(Backup(cards.Path("image.bin"), GetParam().compressed).failed);
  for (bool with_proof : {true, false}) {
    if (!with_proof) fs::remove(cards.Path("image.bin.sha256"));
    cards.WriteFile("blank.img", 0, std::vector<uint8_t>(kCardSize, 0));
    testing::Outcome recovered = Recover(cards.Path("image.bin"), 2, false);
    EXPECT_FALSE(recovered.failed) << recovered.error;
    EXPECT_TRUE(cards.ReadWholeFile("blank.img") == data);
    testing::Outcome verified = Recover(cards.Path("image.bin"), 2, true);
    EXPECT_FALSE(verified.failed) << verified.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageProofTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A proof beside the image that cannot be checked refuses the command before anything is
// written, saying why.
TEST(ImageProofRefusal, ProofThatCannotBeCheckedRefusesBeforeWriting) {
  ResetTransferState();
  SimulatedCards cards(TwoCards());
  cards.WriteFile("image.bin", 0, PatternBytes(MiB, 3));
  const std::string digest(64, 'c');
  struct Case {
    const char* name;
    std::string text;  // of image.bin.sha256; "/" makes it a folder
    bool refused;
  };
  const Case cases[] = {
      {"line for the image", digest + "  image.bin\n", false},
      {"binary-mode line among others", digest + "  other.bin\n" + digest + " *image.bin\r\n",
       false},
      {"no line for the image", digest + "  other.bin\n", true},
      {"two lines for the image that disagree",
       digest + "  image.bin\n" + std::string(64, 'd') + "  image.bin\n", true},
      {"the same line twice", digest + "  image.bin\n" + digest + "  image.bin\n", false},
      {"empty", "", true},
      {"digest cut short", digest.substr(1) + "  image.bin\n", true},
      {"digest not hexadecimal", std::string(64, 'x') + "  image.bin\n", true},
      {"a folder, not a file", "/", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(cards.Path("image.bin.sha256"));
    if (c.text == "/") {
      fs::create_directory(cards.Path("image.bin.sha256"));
    } else {
      cards.WriteFile("image.bin.sha256", 0, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    }
    bool compressed = false;
    const StepResult step = ExamineImage(cards.Path("image.bin"), &compressed);
    EXPECT_EQ(!step.ok(), c.refused) << c.name << ": " << step.text;
    if (c.refused) {
      EXPECT_EQ(step.string_id, IDS_CHECKSUM_UNCHECKABLE) << c.name;
      EXPECT_EQ(step.failure, StepFailure::Refused) << c.name;
      EXPECT_NE(step.text.find("image.bin.sha256"), std::string::npos) << c.name << ": " << step.text;
    }
  }
  ResetTransferState();
}

// A name with a backslash or a line break is written as GNU sha256sum writes it (the line
// marked with a leading backslash, the name escaped), so that `sha256sum -c` accepts it,
// and read back the same way; a plain name keeps the plain form.
TEST(ImageProofNames, NamesWithBackslashOrLineBreakAreEscapedAsSha256sumDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows file name holds neither a backslash nor a line break";
#endif
  ResetTransferState();
  SimulatedCards cards(TwoCards());
  struct Case {
    std::string name;
    std::string line_name;  // as the line must give it
    bool escaped;
  };
  const Case cases[] = {
      {"plain.bin", "plain.bin", false},
      {"back\\slash.bin", "back\\\\slash.bin", true},
      {"line\nbreak.bin", "line\\nbreak.bin", true},
      {"return\rhere\\.bin", "return\\rhere\\\\.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_name);
    const std::vector<uint8_t> bytes = PatternBytes(4096, 5);
    cards.WriteFile(c.name, 0, bytes);
    const std::string hex = Sha256Of(bytes);
    ASSERT_TRUE(WriteChecksumFile(cards.Path(c.name), hex).ok());
    const std::string text = Text(cards.ReadWholeFile(c.name + ".sha256"));
    EXPECT_EQ(text, (c.escaped ? "\\" : "") + hex + "  " + c.line_name + "\n");
    RecordedDigest recorded;
    const Status read = ReadRecordedDigest(cards.Path(c.name), &recorded);
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(recorded.hex, hex);
#ifndef _WIN32
    const std::string check =
        "cd '" + cards.folder() + "' && sha256sum --status -c '" + c.name + ".sha256'";
    EXPECT_EQ(std::system(check.c_str()), 0) << "sha256sum refused the line";
#endif
  }
  ResetTransferState();
}

// Watches a backup's end as a kill would find it: after every change the end makes to the
// folder, the image and the SHA-256 file beside it (where both are there) must agree. A
// missing proof is allowed; a proof of the earlier image beside the new one never is.
class KillWindowStorage : public StorageSystem {
 public:
  KillWindowStorage(StorageSystem& inner, std::string image)
      : inner_(inner), image_(std::move(image)) {}

  // Every moment the image had a proof that did not describe it.
  const std::vector<std::string>& wrong_moments() const { return wrong_; }
  int moments() const { return moments_; }

  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<ByteStream>* file) override {
    return Watched("open " + path, inner_.OpenImageFile(path, mode, file));
  }
  Status DeleteFile(const std::string& path) override {
    return Watched("delete " + path, inner_.DeleteFile(path));
  }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return Watched("rename " + from + " to " + to, inner_.RenameFile(from, to));
  }

  Status OpenDisk(int n, std::unique_ptr<DeviceHandle>* d) override {
    return inner_.OpenDisk(n, d);
  }
  Status OpenVolume(const std::string& name, Access a, std::unique_ptr<DeviceHandle>* v) override {
    return inner_.OpenVolume(name, a, v);
  }
  std::vector<std::string> VolumeNames() override { return inner_.VolumeNames(); }
  std::vector<std::string> VolumeNamesOfDisk(int n) override { return inner_.VolumeNamesOfDisk(n); }
  std::vector<std::string> ExcludedVolumeNames() override { return inner_.ExcludedVolumeNames(); }
  std::vector<int> RunningSystemDisks() override { return inner_.RunningSystemDisks(); }
  DriveType GetDriveType(const std::string& v) override { return inner_.GetDriveType(v); }
  std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
  Status FreeSpace(const std::string& p, uint64_t* f) override { return inner_.FreeSpace(p, f); }
  Status LocatePath(const std::string& p, PathLocation* l) override {
    return inner_.LocatePath(p, l);
  }
  Status DescribeDisk(int n, DiskDescription* d) override { return inner_.DescribeDisk(n, d); }
  Status FindDiskByPath(const std::string& p, int* n) override {
    return inner_.FindDiskByPath(p, n);
  }
  std::string FileNameOf(const std::string& p) override { return inner_.FileNameOf(p); }
  bool FileExists(const std::string& p) override { return inner_.FileExists(p); }
  Status FileLength(const std::string& p, uint64_t* l) override { return inner_.FileLength(p, l); }
  Status CheckDiskAccess() override { return inner_.CheckDiskAccess(); }
  int DiskOfVolume(const std::string& name) override { return inner_.DiskOfVolume(name); }
  bool DiskAnswers(int n) override { return inner_.DiskAnswers(n); }
  Status DescribeVolume(const std::string& n, VolumeDescription* d) override {
    return inner_.DescribeVolume(n, d);
  }
  std::string DefaultImagePath() override { return inner_.DefaultImagePath(); }
  Status FindDiskUse(int n, DiskUse* u) override { return inner_.FindDiskUse(n, u); }
  Status FindVolumeUsers(const std::string& n, std::vector<VolumeUser>* u) override {
    return inner_.FindVolumeUsers(n, u);
  }
  Status MountVolume(const MountedVolume& m) override { return inner_.MountVolume(m); }

 private:
  Status Watched(const std::string& step, Status result) {
    ++moments_;
    std::error_code error;
    if (fs::is_regular_file(image_, error) && fs::is_regular_file(image_ + ".sha256", error)) {
      std::ifstream proof(image_ + ".sha256", std::ios::binary);
      std::stringstream text;
      text << proof.rdbuf();
      std::ifstream image(image_, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(image)),
                                       std::istreambuf_iterator<char>());
      std::string recorded;
      if (!FindRecordedDigest(text.str(), "image.bin", &recorded).ok() ||
          recorded != Sha256Of(bytes)) {
        wrong_.push_back(step);
      }
    }
    return result;
  }

  StorageSystem& inner_;
  std::string image_;
  std::vector<std::string> wrong_;
  int moments_ = 0;
};

TEST(ImageProofKillWindow, NoMomentOfABackupsEndLeavesTheEarlierProofBesideTheNewImage) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    ResetTransferState();
    SimulatedCards cards(TwoCards());
    const std::string image = cards.Path("image.bin");
    cards.WriteFile("card.img", 0, PatternBytes(kCardSize, 1));
    ASSERT_FALSE(Backup(image, compressed).failed);
    cards.WriteFile("card.img", 0, PatternBytes(kCardSize, 2));  // the card changed since
    KillWindowStorage watched(cards.storage(), image);
    SetStorage(&watched);
    const OperationEnd end = Backup(image, compressed);
    SetStorage(&cards.storage());
    ASSERT_FALSE(end.failed) << end.failure.text;
    EXPECT_GT(watched.moments(), 4) << "the end's steps were not seen";
    for (const std::string& step : watched.wrong_moments()) {
      ADD_FAILURE() << "a kill after \"" << step << "\" leaves a proof that refuses the image";
    }
    EXPECT_EQ(Text(cards.ReadWholeFile("image.bin.sha256")),
              Sha256Of(cards.ReadWholeFile("image.bin")) + "  image.bin\n");
    ResetTransferState();
  }
}

TEST(ImageProofRecord, JobRecordGivesLocalTimeWithItsOffsetAndEveryField) {
  JobRecord r;
  r.image_path = "/images/card.img";
  r.disk.model = "Reader X";
  r.disk.size = 2 * 1024 * MiB;
  r.disk.device_path = "/dev/sdz";
  r.card_kind = CardKindCFast;
  r.startup_mode = StartupModeSize;
  r.startup_size = 4096;
  r.first_part = 4096;
  r.compressed = true;
  r.started = 1800000000;  // 2027-01-15T08:00:00Z
  r.duration_ms = 61000;
  r.result = "completed";
  r.sha256 = std::string(64, 'e');
  const std::string text = JobRecordText(r, -(5 * 3600 + 30 * 60));
  EXPECT_NE(text.find("Started: 2027-01-15T02:30:00-05:30\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Card: Reader X, 2147483648 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("Card kind: CFast card\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Mode: SIZE=4096\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Verify: off\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SHA-256: " + r.sha256 + "\n"), std::string::npos) << text;
  EXPECT_EQ(JobRecordPath("/images/card.img"), "/images/card.img.job.txt");
}

}  // namespace
}  // namespace orvane
