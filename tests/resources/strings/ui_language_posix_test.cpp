// Risk: the texts come up in the wrong language for the user's Unix locale settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "resources/strings/string_table.h"

namespace orvane {
namespace {

// Sets the locale variables of the test process and checks which language UserInterfaceLanguage
// picks: Japanese for ja_JP, English for the other locales tried, with LC_ALL winning over LANG.
struct EnvironmentCase {
  const char* lang;
  Language expected;
};

TEST(StringTable, LanguageFollowsTheUserInterfaceLanguage) {
  const EnvironmentCase cases[] = {{"ja_JP.UTF-8", Language::Japanese},
                                   {"en_US.UTF-8", Language::English},
                                   {"de_DE.UTF-8", Language::English},
                                   {"C", Language::English}};
  // The shell that starts the tests may have set these, and they could outrank LANG, so they go
  // before the cases vary it.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
  for (const auto& c : cases) {
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(UserInterfaceLanguage(), c.expected) << c.lang;
  }
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(UserInterfaceLanguage(), Language::Japanese) << "LC_ALL overrides LANG";
  ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace orvane
