// The program's messages and help texts, each in English and Japanese, loaded by id. The
// language follows the user's interface language: Japanese for a Japanese interface,
// English for every other. Texts are UTF-8; placeholders (%s, %llu) are kept as stored.
#pragma once

#include <string>

namespace orvane {

enum class Language { English, Japanese };

// String ids.
enum : int {
  IDS_OVERWRITE_QUESTION = 103,
  IDS_STOP_BACKUP_QUESTION = 106,
  IDS_STOP_RECOVERY_QUESTION = 107,
  IDS_BACKUP_FAILED = 108,
  IDS_RECOVERY_FAILED = 109,
  IDS_QUIT_AND_EJECT = 110,
  IDS_RECOVERY_CONFIRM = 111,
  IDS_FILE_NOT_FOUND = 112,
  IDS_RECOVERY_TOO_LARGE = 113,
  IDS_FILE_CANNOT_BE_CREATED = 114,
  IDS_DRIVE_IN_USE = 115,
  IDS_TIP_BACKUP = 116,
  IDS_TIP_RECOVERY = 117,
  IDS_TIP_EXIT = 118,
  IDS_TIP_BROWSE = 119,
  IDS_TIP_REFRESH = 120,
  IDS_TIP_DRIVE = 121,
  IDS_TIP_FILE_NAME = 122,
  IDS_INSUFFICIENT_SPACE = 123,
  IDS_SAME_DRIVE = 124,
  IDS_INVALID_SIZE = 126,
  IDS_HIBERNATION_WARNING = 127,
  // Stopping an operation while the card may not answer, and what a stopped recovery leaves.
  IDS_CANCELLING = 240,
  IDS_CANCELLING_WAIT_FOR_CARD = 241,
  IDS_QUIT_WITHOUT_WAITING = 242,
  IDS_CARD_INCOMPLETE = 243,
};

// The language chosen from the user's interface language at process start.
Language UserInterfaceLanguage();
// The language texts are loaded in; starts as UserInterfaceLanguage().
Language CurrentLanguage();
void SetLanguage(Language language);

// Loads text `id` into *text. An unknown id loads nothing and leaves *text as it was.
bool LoadText(int id, std::string* text);
// The text of `id`, or an empty string for an unknown id.
std::string LoadText(int id);

// Formats a loaded text printf-style, as the program's 260-byte message buffers did, but
// without cutting the result.
std::string FormatText(const char* format, ...);

}  // namespace orvane
