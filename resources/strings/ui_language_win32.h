// How a Windows language id maps onto the program's two languages.
#pragma once

#include <cstdint>

#include "resources/strings/string_table.h"

namespace orvane {

// Japanese for every Japanese language id (primary language 0x11, any sublanguage),
// English for all others.
Language LanguageOfLangId(uint16_t langid);

}  // namespace orvane
