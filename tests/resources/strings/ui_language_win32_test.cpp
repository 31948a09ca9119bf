// Risk: the texts come up in the wrong language for the user's Windows display language.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "resources/strings/ui_language_win32.h"

namespace orvane {
namespace {

struct LangIdCase {
  uint16_t langid;
  Language expected;
};

TEST(UiLanguageWin32, EveryJapaneseLangIdAndNoOtherGivesJapanese) {
  const LangIdCase cases[] = {
      {0x0411, Language::Japanese},  // ja-JP
      {0x0011, Language::Japanese},  // Japanese, neutral sublanguage
      {0x0409, Language::English},   // en-US
      {0x0809, Language::English},   // en-GB
      {0x0407, Language::English},   // de-DE
      {0x0412, Language::English},   // ko-KR: the neighbouring id
      {0x0804, Language::English},   // zh-CN
      {0x0000, Language::English},   // neutral
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOfLangId(c.langid), c.expected) << std::hex << c.langid;
  }
}

TEST(UiLanguageWin32, FollowsTheSystemsUserInterfaceLanguage) {
  EXPECT_EQ(UserInterfaceLanguage(), LanguageOfLangId(GetUserDefaultUILanguage()));
  EXPECT_EQ(CurrentLanguage(), UserInterfaceLanguage()) << "texts start in the user's language";
}

}  // namespace
}  // namespace orvane
