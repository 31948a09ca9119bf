// Risk: archives that only this program can read, or that extract to other bytes than the
// raw backup of the same card; foreign archives and gzip files taken for (or refused as)
// compressed images against the format's rule, or read otherwise than the tools that made
// them read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/image_reader.h"
#include "engine/transfer_buffers.h"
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

// Archives of other tools: deflated or stored entries, with their sizes in the local header
// or streamed, are compressed images and restore to their content.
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

// Stored entries, and entries streamed to a pipe (data descriptor: CRC-32 and sizes only
// after the data and in the central directory), restore like deflated ones.
TEST_F(ForeignArchives, InfoZipStoredRestoresItsContent) {
  Make("zip -q -0 stored.zip content.bin");
  ExpectRestoresContent("stored.zip");
}

TEST_F(ForeignArchives, InfoZipFromAPipeRestoresItsContent) {
  Make("cat content.bin | zip -q -1 | cat > streamed.zip");
  ExpectRestoresContent("streamed.zip");
}

TEST_F(ForeignArchives, InfoZipStoredFromAPipeRestoresItsContent) {
  Make("zip -q -0 - - < content.bin | cat > streamed-stored.zip");
  ExpectRestoresContent("streamed-stored.zip");
}

TEST_F(ForeignArchives, PythonZipfileStreamedRestoresItsContent) {
  for (const char* method : {"ZIP_DEFLATED", "ZIP_STORED"}) {
    const std::string archive = std::string("pystream-") + method + ".zip";
    Make(std::string("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', "
                     "zipfile.") + method + "); f = z.open('c.bin', 'w'); "
         "f.write(open('content.bin', 'rb').read()); f.close(); z.close()\" | cat > " + archive);
    ExpectRestoresContent(archive);
  }
}

TEST_F(ForeignArchives, EncryptedOrCutStreamedEntriesAreRefusedForWhatTheyAre) {
  Make("zip -q -1 -P secret encrypted.zip content.bin");
  Make("zip -q -1 - - < content.bin | head -c 1000000 > cut.zip");
  // A name in the directory other than the local header's: the archive is not what it says.
  Make("zip -q -1 - - < content.bin | cat > renamed.zip && python3 -c \"b = bytearray(open("
       "'renamed.zip', 'rb').read()); i = b.rfind(b'PK\\x01\\x02') + 46; b[i] = ord('+'); "
       "open('renamed.zip', 'wb').write(b)\"");
  const std::pair<const char*, NotUsableReason> cases[] = {
      {"encrypted.zip", NotUsableReason::Encrypted},
      {"cut.zip", NotUsableReason::DataDescriptor},
      {"renamed.zip", NotUsableReason::DirectoryMismatch},
  };
  for (const auto& [name, reason] : cases) {
    ImageClass image;
    ASSERT_TRUE(ClassifyImageFile(Storage(), cards_.Path(name), &image).ok()) << name;
    EXPECT_EQ(image.kind, ImageKind::NotUsable) << name;
    EXPECT_EQ(image.reason, reason) << name;
    EXPECT_FALSE(testing::ProbeForRecovery(cards_.Path(name))) << name;
  }
}

// gzip files made by gzip itself: classified by their magic, read member by member, and
// accepted exactly when `gzip -t` accepts them.
class GzipFiles : public ForeignArchives {
 protected:
  // The image the file holds, read through the probe's classification and its reader.
  Status ReadImage(const std::string& name, std::vector<uint8_t>* image_bytes,
                   uint64_t limit = 64 * MiB) {
    ImageClass image;
    Status s = ClassifyImageFile(Storage(), cards_.Path(name), &image);
    if (!s.ok()) return s;
    EXPECT_EQ(image.kind, ImageKind::Compressed) << name;
    EXPECT_EQ(image.format, ImageFormat::Gzip) << name;
    EXPECT_FALSE(image.size_known) << name;
    std::unique_ptr<ByteStream> file;
    s = Storage().OpenImageFile(cards_.Path(name), FileMode::OpenExistingRead, &file);
    if (!s.ok()) return s;
    std::unique_ptr<ImageReader> reader;
    const ReaderBuffers buffers{RecoveryInBuffer.data(), InflateOutBuffer.data()};
    s = OpenImageReader(*file, image, limit, buffers, &reader);
    for (;;) {
      if (!s.ok()) return s;
      const uint8_t* data = nullptr;
      uint32_t len = 0;
      s = reader->Next(&data, &len);
      if (s.ok() && len == 0) break;
      if (s.ok()) image_bytes->insert(image_bytes->end(), data, data + len);
    }
    uint64_t length = 0;
    EXPECT_TRUE(Storage().FileLength(cards_.Path(name), &length).ok());
    EXPECT_EQ(reader->file_bytes_read(), length) << name << ": not read to its end";
    return Status::Ok();
  }
  bool GzipAccepts(const std::string& name) {
    return Shell("cd " + Quoted(cards_.folder()) + " && gzip -t " + Quoted(name) + " 2>/dev/null") == 0;
  }
};

TEST_F(GzipFiles, EveryFormGzipMakesGivesExactlyTheContent) {
  Make("head -c 7000000 content.bin > a.bin && tail -c +7000001 content.bin > b.bin");
  Make("gzip -c content.bin > one.gz");                        // a name in the header
  Make("gzip -1 -c < content.bin > piped.gz");                  // no name
  Make("gzip -c a.bin > members.gz && gzip -9 -c b.bin >> members.gz");
  Make("gzip -c content.bin > padded.gz && head -c 5000 /dev/zero >> padded.gz");
  for (const CodecKind codec : testing::BuiltCodecKinds()) {
    CodecScope scope(codec);
    for (const char* name : {"one.gz", "piped.gz", "members.gz", "padded.gz"}) {
      ASSERT_TRUE(GzipAccepts(name)) << name;
      std::vector<uint8_t> image;
      const Status s = ReadImage(name, &image);
      EXPECT_TRUE(s.ok()) << name << ": " << s.message();
      EXPECT_TRUE(image == content_) << name;
    }
  }
}

TEST_F(GzipFiles, DamagedFilesFailAsGzipItselfFindsThem) {
  Make("gzip -c content.bin > good.gz");
  const std::pair<const char*, const char*> damaged[] = {
      {"flipped.gz", "python3 -c \"b = bytearray(open('good.gz', 'rb').read()); b[3000000] ^= 0x10; "
                     "open('flipped.gz', 'wb').write(b)\""},
      {"cut.gz", "head -c 3000000 good.gz > cut.gz"},
      {"garbage.gz", "cp good.gz garbage.gz && printf 'x' >> garbage.gz"},
      {"zeros-then-garbage.gz", "cp good.gz zeros-then-garbage.gz && printf '\\0\\0\\1' >> zeros-then-garbage.gz"},
      {"isize.gz", "python3 -c \"b = bytearray(open('good.gz', 'rb').read()); b[-1] ^= 0x40; "
                   "open('isize.gz', 'wb').write(b)\""},
  };
  for (const auto& [name, make] : damaged) {
    Make(make);
    EXPECT_FALSE(GzipAccepts(name)) << name << " is not damaged as meant";
    std::vector<uint8_t> image;
    const Status s = ReadImage(name, &image);
    EXPECT_FALSE(s.ok()) << name << " was read as a whole image";
    EXPECT_NE(s.message().find("gzip file is damaged"), std::string::npos) << s.message();
  }
  // A stream longer than the card can take fails before its surplus.
  std::vector<uint8_t> image;
  const Status s = ReadImage("good.gz", &image, kContent - 1);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("longer than"), std::string::npos) << s.message();
  EXPECT_LE(image.size(), kContent - 1);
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
