// The SHA-256 file beside an image: IMAGE.sha256, one line "<64 hex digits>  <file name>"
// in the form sha256sum writes and `sha256sum -c` checks, the name without its folder so
// that the check works from the image's folder. A name with a backslash or a line break is
// written as GNU sha256sum writes it: the line begins with a backslash and the name has
// "\\", "\n" and "\r" for them. A backup writes it; a recovery and a verification that find
// it check the image against it.
#pragma once

#include <string>

#include "stream/sha256.h"
#include "stream/status.h"

namespace orvane {

std::string ChecksumFilePath(const std::string& image_path);

// The image's name as the checksum file names it: the last part of its path
// (StorageSystem::FileNameOf).
std::string ChecksumFileName(const std::string& image_path);

// The file's text for `digest_hex` of the image at `image_path`.
std::string ChecksumFileText(const std::string& digest_hex, const std::string& image_path);

// The digest that the text of a checksum file records for the file `name`: the lines whose
// name (after two blanks, or a blank and '*' in binary mode; escaped as sha256sum escapes
// it where the line begins with a backslash) is `name`. Lines for other files are passed
// over; several lines for `name` must agree. Fails, saying why, when there is no such line,
// its digest is not 64 hexadecimal digits, or two lines give different digests. The digest
// comes back in lower case.
Status FindRecordedDigest(const std::string& text, const std::string& name, std::string* hex);

// What a recovery or verification knows before it reads the image: whether a checksum
// file lies beside it and, when one does, the digest it records for the image. A checksum
// file that cannot be read or has no line for the image is a failure: a proof that cannot
// be checked is never passed over.
struct RecordedDigest {
  bool present = false;
  std::string hex;
};
Status ReadRecordedDigest(const std::string& image_path, RecordedDigest* recorded);

// Writes the checksum file of the image at `image_path` (which the file then names),
// replacing an earlier one whole (engine/side_file.h).
Status WriteChecksumFile(const std::string& image_path, const std::string& digest_hex);

// Removes the checksum file of `image_path` where one is there (a failure only when one
// stays).
Status RemoveChecksumFile(const std::string& image_path);

}  // namespace orvane
