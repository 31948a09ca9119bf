// Risk: the file chooser starts at the top of the disk instead of where the file name field
// points (the folder of a Windows or Unix path misread, a root folder lost), or a chooser
// that names where a backup is saved is titled as if it opened a file.
#include "framework/file_dialog.h"

#include <gtest/gtest.h>

#include "resources/strings/string_table.h"

namespace orvane::fw {
namespace {

TEST(FileDialog, FolderOfAPathAsTyped) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/tech/images/card.bin", "/home/tech/images"},
      {"/card.bin", "/"},
      {"/home/tech/images/", "/home/tech/images"},
      {"C:\\Drive.bin", "C:\\"},
      {"C:\\Work\\cards\\card.img", "C:\\Work\\cards"},
      {"C:/Work/card.img", "C:/Work"},
      {"C:card.bin", "C:"},
      {"\\\\server\\share\\card.bin", "\\\\server\\share"},
      {"images/card.bin", "images"},
      {"card.bin", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

TEST(FileDialog, TitleSaysWhatTheFileIsForInTheUsersLanguage) {
  const Language before = CurrentLanguage();
  SetLanguage(Language::English);
  EXPECT_EQ(FileDialogTitle(FileDialogPurpose::Save), "Save");
  EXPECT_EQ(FileDialogTitle(FileDialogPurpose::Open), "Open");
  SetLanguage(Language::Japanese);
  EXPECT_EQ(FileDialogTitle(FileDialogPurpose::Save), "保存");
  EXPECT_EQ(FileDialogTitle(FileDialogPurpose::Open), "開く");
  SetLanguage(before);
}

}  // namespace
}  // namespace orvane::fw
