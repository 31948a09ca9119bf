// The user's interface language on Unix: the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// that is set, as gettext looks them up.
#include <cstdlib>
#include <cstring>

#include "resources/strings/string_table.h"

namespace orvane {

Language UserInterfaceLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese
                                                                  : Language::English;
  }
  return Language::English;
}

}  // namespace orvane
