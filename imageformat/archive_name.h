// What a file's name and first bytes say about it beyond the signatures the probe knows: a
// name that promises an archive, and bytes that are text. A file named like an archive
// whose bytes are no archive is someone's mistake (a note saved as .zip, a download cut to
// an error page), never an image to write onto a card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The archive ending of `path` (".zip", ".gz", ".xz", ".zst", ".bz2", ".7z", ...) in the
// name's own spelling, or "" when its name does not end like an archive. Case is ignored.
std::string ArchiveEnding(std::string_view path);

// Whether `size` bytes read from a file's start are text: no NUL and no control character
// but tabs, line ends and form feeds (UTF-8 and other 8-bit text pass). Nothing is not text.
bool LooksLikeText(const uint8_t* data, size_t size);

}  // namespace orvane
