// Risk: archives that only this program can read, or that extract to other bytes than the
// raw backup of the same card; foreign archives taken for (or refused as) compressed images
// against the format's rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/transfer_state.h"
#include "engine/image_file_probe.h"
#include "imageformat/image_probe.h"
#include "tests/compressed/archive_tools.h"
#include "tests/compressed/compressed_support.h"

namespace orvane {
namespace {

using testing::CardLikeBytes;
using testing::CodecScope;
using testing::Outcome;
using testing::Quoted;
using testing::Shell;
using testing::SimulatedCards;

constexpr uint64_t MiB = 1024 * 1024;

std::string CardManifest(uint64_t size) {
  return "disk 1 file=card.img size=" + std::to_string(size) + " removable=yes\n" +
         "disk 2 file=target.img size=" + std::to_string(size) + " removable=yes\n";
}

struct ToolCase {
  const char* name;
  uint64_t drive;
  uint8_t card;
  uint32_t mode;
  uint64_t size;
  CodecKind codec;
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

const ToolCase kToolCases[] = {
    {"PlainSdWithTail_isal", 40 * MiB, CardKindSd, StartupModeSize, 36 * MiB + 512, CodecKind::Isal},
    {"PlainSdWithTail_zlib", 40 * MiB, CardKindSd, StartupModeSize, 36 * MiB + 512, CodecKind::Zlib},
    // Sparse disk of 4 GiB: the ZIP64 extra fields with a small planned size.
    {"Zip64FormOnLargeDisk_isal", 0x100000000ull + 512, CardKindSd, StartupModeSize, 20 * MiB + 512,
     CodecKind::Isal},
};

class ArchiveTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ArchiveTools, EveryToolExtractsTheRawBackup) {
  const ToolCase& c = GetParam();
  CodecScope scope(c.codec);
  SimulatedCards cards(CardManifest(c.drive));
  const auto data = CardLikeBytes(40 * MiB, 9);
  cards.WriteFile("card.img", 0, data);
  cards.WriteFile("card.img", c.drive - 4096, CardLikeBytes(4096, 10));

  Outcome raw = testing::RunBackup(1, cards.Path("raw.bin"), false, c.card, c.mode, c.size);
  ASSERT_FALSE(raw.failed) << raw.error;
  Outcome zip = testing::RunBackup(1, cards.Path("Drive.bin"), true, c.card, c.mode, c.size);
  ASSERT_FALSE(zip.failed) << zip.error;

  testing::ExpectToolsExtract(cards.Path("Drive.bin"), "Drive.bin.0", cards.Path("raw.bin"),
                              cards.folder());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveTools, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Archives of other tools: deflated with sizes in the local header are compressed images
// and restore to their content; streamed (data descriptor) or stored entries are not.
class ForeignArchives : public ::testing::Test {
 protected:
  ForeignArchives() : cards_(CardManifest(kDisk)), content_(CardLikeBytes(kContent, 12)) {
    cards_.WriteFile("content.bin", 0, content_);
  }
  std::string In(const std::string& name) { return Quoted(cards_.Path(name)); }
  void Make(const std::string& command) {
    std::string output;
    ASSERT_EQ(Shell("cd " + Quoted(cards_.folder()) + " && " + command, &output), 0) << output;
  }
  void ExpectRestoresContent(const std::string& archive) {
    const auto before = cards_.ReadWholeFile("target.img");
    Outcome r = testing::RunCompressedRecovery(2, cards_.Path(archive), CardKindCFast,
                                               StartupModeAll, 0);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(ImageSize.load(), kContent);
    const auto after = cards_.ReadWholeFile("target.img");
    EXPECT_TRUE(std::equal(content_.begin(), content_.end(), after.begin()));
    EXPECT_TRUE(std::equal(after.begin() + kContent, after.end(), before.begin() + kContent));
  }
  static constexpr uint64_t kDisk = 24 * MiB;
  static constexpr uint64_t kContent = 20 * MiB + 1000;
  SimulatedCards cards_;
  std::vector<uint8_t> content_;
};

TEST_F(ForeignArchives, InfoZipDeflatedRestoresItsContent) {
  Make("zip -q -1 infozip.zip content.bin");
  ExpectRestoresContent("infozip.zip");
}

TEST_F(ForeignArchives, PythonZipfileDeflatedRestoresItsContent) {
  Make("python3 -c \"import zipfile; zipfile.ZipFile('py.zip', 'w', zipfile.ZIP_DEFLATED)"
       ".write('content.bin')\"");
  ExpectRestoresContent("py.zip");
}

TEST_F(ForeignArchives, PythonZipfileWithUtf8NameRestoresItsContent) {
  Make("python3 -c \"import zipfile; zipfile.ZipFile('utf8.zip', 'w', zipfile.ZIP_DEFLATED)"
       ".write('content.bin', '\\u30ab\\u30fc\\u30c9.bin')\"");
  ExpectRestoresContent("utf8.zip");
}

TEST_F(ForeignArchives, StreamedStoredOrEncryptedEntriesAreRefusedForWhatTheyAre) {
  Make("zip -q -1 - - < content.bin | cat > streamed.zip");
  Make("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', "
       "zipfile.ZIP_DEFLATED); z.writestr('c.bin', open('content.bin', 'rb').read()); "
       "z.close()\" | cat > pystream.zip");
  Make("zip -q -0 stored.zip content.bin");
  Make("zip -q -1 -P secret encrypted.zip content.bin");
  const std::pair<const char*, NotUsableReason> cases[] = {
      {"streamed.zip", NotUsableReason::DataDescriptor},
      {"pystream.zip", NotUsableReason::DataDescriptor},
      {"stored.zip", NotUsableReason::NotDeflated},
      {"encrypted.zip", NotUsableReason::Encrypted},
  };
  for (const auto& [name, reason] : cases) {
    ImageClass image;
    ASSERT_TRUE(ClassifyImageFile(Storage(), cards_.Path(name), &image).ok()) << name;
    EXPECT_EQ(image.kind, ImageKind::NotUsable) << name;
    EXPECT_EQ(image.reason, reason) << name;
    EXPECT_FALSE(testing::ProbeForRecovery(cards_.Path(name))) << name;
  }
}

// A Japanese image name: the entry is listed and extracted under that name by every tool,
// not read in a code page of the tool's own.
TEST(ArchiveNames, JapaneseImageNameShowsRightInEveryTool) {
  SimulatedCards cards(CardManifest(4 * MiB));
  cards.WriteFile("card.img", 0, CardLikeBytes(4 * MiB, 15));
  const std::string image = "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89\xE7\x94\xBB\xE5\x83\x8F.bin";  // カード画像.bin
  ASSERT_FALSE(testing::RunBackup(1, cards.Path("raw.bin"), false, CardKindCFast, StartupModeAll, 0).failed);
  ASSERT_FALSE(testing::RunBackup(1, cards.Path(image), true, CardKindCFast, StartupModeAll, 0).failed);
  testing::ExpectToolsExtract(cards.Path(image), image + ".0", cards.Path("raw.bin"), cards.folder());
  std::string listing;
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -l " + Quoted(cards.Path(image)), &listing), 0) << listing;
  EXPECT_NE(listing.find(" " + image + ".0\n"), std::string::npos) << listing;
}

// Small archives of every kind for the fuzzer to start from; written only when asked.
TEST(FuzzSeeds, WrittenWhenAsked) {
  const char* asked = std::getenv("ORVANE_FUZZ_SEEDS");
  if (!asked) GTEST_SKIP() << "ORVANE_FUZZ_SEEDS names no folder";
  std::filesystem::create_directories(asked);
  const std::string folder = std::filesystem::absolute(asked).string();
  SimulatedCards cards(CardManifest(0x100000000ull));
  cards.WriteFile("card.img", 0, CardLikeBytes(256 * 1024, 13));
  const std::pair<uint8_t, const char*> kinds[] = {{CardKindSd, "sd-tail"}, {CardKindCFast, "cfast"}};
  for (const auto& [card, name] : kinds) {
    // Small planned sizes; the large disk gives the ZIP64 form.
    ASSERT_FALSE(testing::RunBackup(1, cards.Path(name), true, card, StartupModeSize, 64 * 1024).failed);
    std::filesystem::copy_file(cards.Path(name), folder + "/" + name + "-zip64.zip",
                               std::filesystem::copy_options::overwrite_existing);
  }
  SimulatedCards small(CardManifest(96 * 1024));
  small.WriteFile("card.img", 0, CardLikeBytes(96 * 1024, 14));
  ASSERT_FALSE(testing::RunBackup(1, small.Path("plain"), true, CardKindSd, StartupModeAll, 0).failed);
  std::filesystem::copy_file(small.Path("plain"), folder + "/plain.zip",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(Shell("cd " + Quoted(small.folder()) + " && head -c 30000 card.img > c.bin && " +
                  "zip -q -1 " + Quoted(folder + "/infozip.zip") + " c.bin"), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/infozip.zip"));
}

}  // namespace
}  // namespace orvane
