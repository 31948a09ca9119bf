// Risk: a message shown in the wrong language, with a lost placeholder, or missing.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "resources/strings/string_table.h"

namespace orvane {
namespace {

// Reads texts by number from the string table in English and Japanese and checks that both
// languages have them, that they differ, and that their printf placeholders agree. LoadText
// answers in the current language, so the tests set that language with a guard object and read
// within its scope, while LoadTextIn is told the language in the call. Conversions reduces a text
// to its list of placeholders, so that two translations can be compared whatever their wording.
const int kIds[] = {103, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
                    118, 119, 120, 121, 122, 123, 124, 126, 127, 200, 201, 202, 203,
                    204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217,
                    220, 221, 222, 240, 241, 242, 243, 260, 280, 281, 282, 283, 284, 285,
                    286, 300, 301, 302, 303, 304, 380, 390, 391};

// Sets the current language for one scope and puts back the one it found. The destructor also runs
// when a failed ASSERT returns early, so a test cannot leave its language behind for the next one.
// saved_ is filled before the constructor's body changes the language.
class LanguageGuard {
 public:
  explicit LanguageGuard(Language language) : saved_(CurrentLanguage()) { SetLanguage(language); }
  ~LanguageGuard() { SetLanguage(saved_); }

 private:
  Language saved_;
};

TEST(StringTable, EveryIdExistsInBothLanguagesAndTheyDiffer) {
  for (int id : kIds) {
    std::string english, japanese;
    {
      LanguageGuard guard(Language::English);
      ASSERT_TRUE(LoadText(id, &english)) << id;
    }
    {
      LanguageGuard guard(Language::Japanese);
      ASSERT_TRUE(LoadText(id, &japanese)) << id;
    }
    EXPECT_FALSE(english.empty()) << id;
    EXPECT_NE(english, japanese) << id;
  }
}

TEST(StringTable, PlaceholdersSurviveLoadingInBothLanguages) {
  for (Language language : {Language::English, Language::Japanese}) {
    LanguageGuard guard(language);
    EXPECT_NE(LoadText(126).find("%llu"), std::string::npos);
    EXPECT_NE(LoadText(110).find("%s"), std::string::npos);
    EXPECT_NE(LoadText(221).find("%s"), std::string::npos);
    EXPECT_NE(LoadText(222).find("%s"), std::string::npos);
    const std::string confirm = LoadText(111);
    // find gives the first match and rfind the last, so the two differ only when the text holds at
    // least two. With none, both give npos and the check fails as well.
    EXPECT_NE(confirm.find("%s"), confirm.rfind("%s")) << "string 111 needs two %s";
    EXPECT_NE(LoadText(208).find("%u"), std::string::npos);
    const std::string lengths = LoadText(209);
    EXPECT_NE(lengths.find("%u"), lengths.rfind("%u")) << "string 209 needs two %u";
    const std::string truncated = LoadText(213);
    EXPECT_NE(truncated.find("%llu"), truncated.rfind("%llu")) << "string 213 needs two %llu";
  }
}

// The printf conversions of a text, in order ("%s", "%llu", ...; "%%" is none).
std::vector<std::string> Conversions(const std::string& text) {
  // The pair "%%" is matched as one unit, so its second sign cannot start a conversion. Without
  // that branch, "100%% done" would yield "% d", because a space is a valid flag.
  static const std::regex conversion("%(%|[-+ #0-9.]*(ll|l|z)?[a-zA-Z])");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
       it != std::sregex_iterator(); ++it) {
    if (it->str() != "%%") found.push_back(it->str());
  }
  return found;
}

// A translation that drops, adds or reorders a placeholder makes FormatText read the wrong
// argument: the command line's texts (formatted with several arguments each) must take
// the same arguments in the same order in both languages.
TEST(StringTable, CommandLineTextsTakeTheSameArgumentsInBothLanguages) {
  const int ids[] = {510, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520, 521,
                     522, 523, 524, 525, 526, 527, 528, 530, 531, 532, 533, 534,
                     535, 536, 537, 700, 701, 702, 703, 704, 705, 706, 707};
  for (int id : ids) {
    std::string english, japanese;
    {
      LanguageGuard guard(Language::English);
      ASSERT_TRUE(LoadText(id, &english)) << id;
    }
    {
      LanguageGuard guard(Language::Japanese);
      ASSERT_TRUE(LoadText(id, &japanese)) << id;
    }
    EXPECT_NE(english, japanese) << id;
    EXPECT_EQ(Conversions(english), Conversions(japanese)) << id;
  }
  LanguageGuard guard(Language::English);
  EXPECT_EQ(Conversions(LoadText(510)), std::vector<std::string>(7, "%s"));
  EXPECT_EQ(Conversions(LoadText(534)), (std::vector<std::string>{"%llu", "%llX"}));
}

// The card's volumes in the questions and the volumes not mounted again: formatted with
// the same arguments in both languages.
TEST(StringTable, CardVolumeTextsTakeTheSameArgumentsInBothLanguages) {
  for (int id = 720; id <= 726; ++id) {
    const std::string english = LoadTextIn(id, Language::English);
    const std::string japanese = LoadTextIn(id, Language::Japanese);
    // LoadTextIn returns just the string, so an empty one is what shows a missing text here.
    ASSERT_FALSE(english.empty()) << id;
    EXPECT_NE(english, japanese) << id;
    EXPECT_EQ(Conversions(english), Conversions(japanese)) << id;
  }
  EXPECT_EQ(Conversions(LoadTextIn(726, Language::English)), std::vector<std::string>(3, "%s"));
}

TEST(StringTable, UnknownIdLeavesTextAsItWas) {
  std::string text = "previous";
  // 125 is the gap between 124 and 126 in kIds. The failed load must report false and leave the
  // caller's string alone.
  EXPECT_FALSE(LoadText(125, &text));
  EXPECT_EQ(text, "previous");
}

TEST(StringTable, ExactEnglishTextsWithLineBreaks) {
  LanguageGuard guard(Language::English);
  EXPECT_EQ(LoadText(115),
            "Specified drive is being used.\nQuit the application, and execute it again.");
  // The ull suffix gives the argument the width that %llu reads.
  EXPECT_EQ(FormatText(LoadText(126).c_str(), 1000ull),
            "The specified size is Invalid.\n\n(Specified size : 1000)");
}

}  // namespace
}  // namespace orvane
