// The one place where the program's text, which is UTF-8 throughout, meets the UTF-16 of
// the system's wide ("W") calls. Every Win32 call that takes or gives a path or a text goes
// through these, so a Japanese or accented folder name reaches the system unchanged.
#pragma once

#include <cstddef>
#include <string>

#include "stream/status.h"

namespace orvane {

// For texts shown or passed along (captions, messages, control texts): a sequence that is
// not valid UTF-8 becomes U+FFFD, as a text on the screen can bear.
std::wstring Wide(const std::string& utf8);

// A path for the system's wide calls. Refused when it is not valid UTF-8 or holds a NUL
// character: either would make the system open a file of another name.
Status WidePath(const std::string& path, std::wstring* wide);

// UTF-8 of what a wide call gave: `length` characters, or up to the NUL.
std::string Utf8(const wchar_t* wide, size_t length);
std::string Utf8(const wchar_t* wide);
std::string Utf8(const std::wstring& wide);

}  // namespace orvane
