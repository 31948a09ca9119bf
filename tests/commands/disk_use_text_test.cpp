// Risk: a card refused as in use without saying who holds it, a holder named in the wrong
// language, or a mount that the commands release reported as the reason.
#include <gtest/gtest.h>

#include "commands/disk_use_text.h"
#include "resources/strings/string_table.h"

namespace orvane {
namespace {

// Fills disk and volume facts by hand and checks the sentences built from them, word for word in
// English and by fragments in Japanese. The language set by SetLanguage outlasts the call, so each
// test picks it before building a text and goes back to English at its end.
TEST(DiskUseText, EveryHolderIsNamedAndOwnMountsOnlyWhenNothingElseIs) {
  SetLanguage(Language::English);
  DiskUse use;
  EXPECT_EQ(DriveInUseText(use), LoadText(IDS_DRIVE_IN_USE)) << "nothing known: no second line";

  use.mounted = {{"sdb1", "/media/card"}};
  EXPECT_EQ(DiskUseText(use), "sdb1 is mounted at /media/card.");
  // The sdb1 mount stays in the structure, so the exact match below also proves that it drops out
  // once another holder is listed.
  use.holders = {"dm-0", "md0"};
  use.swap_volumes = {"sdb2"};
  use.held_by_other_program = true;
  EXPECT_EQ(DiskUseText(use),
            "The disk is held by dm-0, md0.\nsdb2 is in use as a swap area.\n"
            "The disk is held by another program.");
  EXPECT_EQ(DriveInUseText(use), LoadText(IDS_DRIVE_IN_USE) + "\n\n" + DiskUseText(use));

  SetLanguage(Language::Japanese);
  const std::string japanese = DiskUseText(use);
  EXPECT_NE(japanese.find("dm-0, md0"), std::string::npos) << japanese;
  // Device names must survive translation but the English wording must not, which catches a
  // sentence left untranslated.
  EXPECT_EQ(japanese.find("held"), std::string::npos) << japanese;
  SetLanguage(Language::English);
}

TEST(DiskUseText, BusyVolumeNamesItsMountPointAndEveryProgram) {
  SetLanguage(Language::English);
  EXPECT_EQ(BusyVolumeText({"loop0p1", "/mnt/x"}, {{"bash", 1234}, {"vim", 1240}}),
            "loop0p1 (mounted at /mnt/x) is in use by bash (pid 1234), vim (pid 1240).");
  SetLanguage(Language::Japanese);
  const std::string japanese = BusyVolumeText({"loop0p1", "/mnt/x"}, {{"bash", 1234}});
  EXPECT_NE(japanese.find("/mnt/x"), std::string::npos);
  // The name and pid keep the same form in both languages; only the sentence around them changes.
  EXPECT_NE(japanese.find("bash (pid 1234)"), std::string::npos);
  EXPECT_EQ(japanese.find("in use"), std::string::npos);
  SetLanguage(Language::English);
}

}  // namespace
}  // namespace orvane
