// The user's interface language on Windows: the one the system's resource loader picks the
// user's texts by (GetUserDefaultUILanguage).
#include "resources/strings/ui_language_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvane {

Language LanguageOfLangId(uint16_t langid) {
  return PRIMARYLANGID(langid) == LANG_JAPANESE ? Language::Japanese : Language::English;
}

Language UserInterfaceLanguage() { return LanguageOfLangId(GetUserDefaultUILanguage()); }

}  // namespace orvane
