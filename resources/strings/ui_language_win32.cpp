// The user's interface language on Windows: the one the system's resource loader picks the
// user's texts by (GetUserDefaultUILanguage). Japanese when its primary language is
// Japanese, English otherwise.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "resources/strings/string_table.h"

namespace orvane {

Language UserInterfaceLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese
                                                                    : Language::English;
}

}  // namespace orvane
