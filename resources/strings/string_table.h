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
  // Why a recovery or verification was refused before anything was written, and what the
  // image covered.
  IDS_REASON_IMAGE_NOT_PLANNED_SIZE = 280,
  IDS_REASON_IMAGE_LARGER_THAN_PLAN = 281,
  IDS_REASON_IMAGE_SHORTER_THAN_TAIL = 282,
  IDS_REASON_DRIVE_NOT_MEASURED = 283,
  IDS_REASON_DRIVE_CHANGED = 284,
  IDS_IMAGE_COVERAGE = 285,
  IDS_REASON_IMAGE_EMPTY = 286,
  // A file that cannot be written to a card as it is, and the line that says what it is.
  IDS_IMAGE_NOT_USABLE = 200,
  IDS_NOT_USABLE_GZIP = 201,
  IDS_NOT_USABLE_XZ = 202,
  IDS_NOT_USABLE_ZSTD = 203,
  IDS_NOT_USABLE_BZIP2 = 204,
  IDS_NOT_USABLE_DATA_DESCRIPTOR = 205,
  IDS_NOT_USABLE_ENCRYPTED = 206,
  IDS_NOT_USABLE_STORED = 207,
  IDS_NOT_USABLE_METHOD = 208,           // %u: the compression method's number
  IDS_NOT_USABLE_FIELDS_TOO_LONG = 209,  // %u %u: name and extra field lengths
  IDS_NOT_USABLE_SIZES_UNREADABLE = 210,
  IDS_NOT_USABLE_UNFINISHED = 211,
  IDS_NOT_USABLE_EMPTY_ENTRY = 212,
  IDS_NOT_USABLE_TRUNCATED = 213,  // %llu %llu: compressed size, bytes the file holds
  IDS_NOT_USABLE_HEADER_CUT = 214,
  IDS_NOT_USABLE_EMPTY_ARCHIVE = 215,
  IDS_NOT_USABLE_SPLIT_ARCHIVE = 216,
  IDS_NOT_USABLE_OTHER_ZIP_RECORD = 217,
  IDS_NOT_USABLE_DIRECTORY_MISMATCH = 380,
  IDS_NOT_USABLE_XZ_INDEX = 390,
  IDS_NOT_USABLE_ZSTD_FRAMES = 391,
  // Why a command refuses a disk of the running system (a line under 108 or 109).
  IDS_SYSTEM_DISK = 260,
  // A running backup's image file (its partial name) is locked by another backup.
  IDS_IMAGE_IN_USE = 220,
  // The partial image file of a failed or stopped backup is still there; %s says which
  // file and why.
  IDS_PARTIAL_IMAGE_LEFT = 221,
  // A complete backup could not take the image file's name; %s says why.
  IDS_IMAGE_NOT_RENAMED = 222,
  // The image was kept, but the file beside it could not be written; %s says why.
  IDS_CHECKSUM_NOT_WRITTEN = 420,
  IDS_JOB_RECORD_NOT_WRITTEN = 421,
  // A SHA-256 file beside the image that cannot be checked (a line under 109); %s says why.
  IDS_CHECKSUM_UNCHECKABLE = 422,
  // Stopping an operation while the card may not answer, and what a stopped recovery leaves.
  IDS_CANCELLING = 240,
  IDS_CANCELLING_WAIT_FOR_CARD = 241,
  IDS_QUIT_WITHOUT_WAITING = 242,
  IDS_CARD_INCOMPLETE = 243,
  // The buttons of the message boxes, and the file chooser's question about a new file (%s:
  // the chosen path).
  IDS_BUTTON_YES = 340,
  IDS_BUTTON_NO = 341,
  IDS_BUTTON_OK = 342,
  IDS_CREATE_FILE_QUESTION = 343,
  // Who uses a card that cannot be taken (a line under 115, 108 or 109).
  IDS_HELD_BY_DEVICES = 300,       // %s: kernel names of the devices built on the disk
  IDS_HELD_AS_SWAP = 301,          // %s: the volume
  IDS_HELD_BY_OTHER_PROGRAM = 302,
  IDS_VOLUME_MOUNTED_AT = 303,     // %s %s: the volume, its mount point
  IDS_VOLUME_IN_USE_BY = 304,      // %s %s %s: the volume, its mount point, the programs
  // Why an operation stopped, where the system gives no reason of its own.
  IDS_REASON_CARD_BELOW_DEFAULT = 360,  // %s %s %s: the card's bytes, the default size's, "MODE=ALL"
  IDS_REASON_SIZE_ABOVE_CARD = 361,     // %s %s %s: "SIZE=", the size given, the card's bytes
  IDS_REASON_FREE_SPACE = 362,          // %s %s: bytes free for the image, the card's bytes
  // The running operation's status beside "Reading..." / "Writing...".
  IDS_PROGRESS_RATE = 363,              // %s %s: "38.2 MB/s", the time left
  IDS_PROGRESS_MEASURING = 364,
  IDS_PROGRESS_VERIFYING_EACH_BLOCK = 365,
  IDS_STATUS_VERIFYING = 366,
  IDS_TIME_LEFT_HOURS = 367,            // %u %u: hours, minutes
  IDS_TIME_LEFT_MINUTES = 368,          // %u %u: minutes, seconds
  IDS_TIME_LEFT_SECONDS = 369,          // %u: seconds
  IDS_REASON_IMAGE_ABOVE_CARD = 370,    // %s %s: the image's bytes, the card's bytes
  // What a disk is, and the extra question before one of the computer's own disks is written.
  IDS_DISK_KIND_INTERNAL = 320,
  IDS_DISK_KIND_LOOP = 321,
  IDS_INTERNAL_DISK_CONFIRM = 322,
  IDS_INTERNAL_DISK_REFUSED = 323,  // %s: the disk as question 111 names it
  // An image whose length shows only once it is read.
  IDS_CAPACITY_UNKNOWN_LENGTH = 400,  // %s %s: the file's size, its form
  IDS_REASON_LEAST_ABOVE_CARD = 401,  // %s %s: the least length's bytes, the card's bytes
  IDS_REASON_LEAST_LARGER_THAN_PLAN = 402,  // %llu %llu: the least length, the planned size
  IDS_IMAGE_LENGTH_READ = 403,        // %s %s: the image's length, its bytes
  // orvane-cli list and info: the table's heads and the labels of the facts shown.
  IDS_LIST_NO_DISK = 480,
  IDS_LIST_HEAD_DISK = 481,
  IDS_LIST_HEAD_DEVICE = 482,
  IDS_LIST_HEAD_SIZE = 483,
  IDS_LIST_HEAD_KIND = 484,
  IDS_LIST_HEAD_VOLUMES = 485,
  IDS_LIST_HEAD_MODEL = 486,
  IDS_LIST_NO_VOLUME = 487,
  IDS_LIST_FACTS_NEED_ROOT = 488,
  IDS_INFO_LENGTH_UNKNOWN = 489,      // %llu: the least length in bytes
  IDS_LIST_MOUNTED_AT = 490,          // %s: the mount point
  IDS_LIST_LABEL = 491,               // %s: the file system's label
  IDS_INFO_DISK = 492,
  IDS_INFO_DEVICE = 493,
  IDS_INFO_MODEL = 494,
  IDS_INFO_KIND = 495,
  IDS_INFO_REMOVABLE = 496,
  IDS_INFO_SIZE = 497,
  IDS_INFO_IN_USE = 498,
  IDS_INFO_VOLUMES = 499,
  IDS_INFO_UNKNOWN = 500,
  IDS_INFO_YES = 501,
  IDS_INFO_NO = 502,
  IDS_INFO_NONE = 503,
  IDS_INFO_NEEDS_ROOT = 504,
  IDS_INFO_BYTES = 505,               // %llu %s: a byte count, its size text
  IDS_INFO_IMAGE = 506,
  IDS_INFO_FORM = 507,
  IDS_INFO_FILE = 508,
  IDS_INFO_LENGTH = 509,
  // orvane-cli: its help, its usage errors and its own messages.
  IDS_CLI_TRY_HELP = 440,           // %s: the help command to run
  IDS_CLI_HELP_INTRO = 441,         // the overview: what the program does, "Commands:"
  IDS_CLI_USAGE = 442,              // %s: a synopsis
  IDS_CLI_OPTIONS_HEADING = 443,
  IDS_CLI_HELP_FOOT = 444,          // the overview's pointer to each command's help
  IDS_CLI_EXIT_CODES = 445,
  // A command's help: its one-line summary, a blank line, what it does and its operands.
  IDS_CLI_COMMAND_LIST = 446,
  IDS_CLI_COMMAND_INFO = 447,
  IDS_CLI_COMMAND_BACKUP = 448,
  IDS_CLI_COMMAND_RESTORE = 449,
  IDS_CLI_COMMAND_VERIFY = 450,
  // An option's help: what it does and its default, in lines of at most 55 columns.
  IDS_CLI_OPTION_HELP = 451,
  IDS_CLI_OPTION_VERSION = 452,
  IDS_CLI_OPTION_SIMULATE = 453,
  IDS_CLI_OPTION_INCLUDE_LOOP = 454,
  IDS_CLI_OPTION_JSON_ANSWER = 455,
  IDS_CLI_OPTION_JSON_PROGRESS = 456,
  IDS_CLI_OPTION_COMPRESS = 457,
  IDS_CLI_OPTION_NO_VERIFY = 458,
  IDS_CLI_OPTION_CARD = 459,
  IDS_CLI_OPTION_ALL = 460,
  IDS_CLI_OPTION_SIZE = 461,
  IDS_CLI_OPTION_YES = 462,
  IDS_CLI_OPTION_INTERNAL_OK = 463,
  IDS_CLI_OPTION_QUIET = 464,
  IDS_CLI_OPTION_DRY_RUN = 465,
  IDS_CLI_OPTION_PROGRESS = 466,
  // Usage errors, one line each.
  IDS_CLI_NO_COMMAND = 467,
  IDS_CLI_UNKNOWN_COMMAND = 468,    // %s: the word
  IDS_CLI_UNKNOWN_OPTION = 469,     // %s %s: the option, the command
  IDS_CLI_DID_YOU_MEAN = 470,       // %s %s: the error, the nearest known word
  IDS_CLI_NOT_FOR_COMMAND = 471,    // %s %s: the option, the command
  IDS_CLI_NEEDS_VALUE = 472,        // %s: the option
  IDS_CLI_TAKES_NO_VALUE = 473,     // %s: the option
  IDS_CLI_NOT_THE_USAGE = 474,      // %s: the synopsis
  IDS_CLI_EXCLUSIVE = 475,          // %s %s: the two options
  IDS_CLI_BAD_VALUE = 476,          // %s %s %s: the option, what it takes, what was given
  IDS_CLI_ON_BY_DEFAULT = 477,      // %s %s: the error, the option that turns it off
  // Disks that cannot be opened.
  IDS_CLI_SIMULATED_NOT_OPENED = 478,  // %s: why
  IDS_CLI_DISK_NOT_OPENED = 479,       // %s %s: the disk's number, why
  // The command line's plan of a transfer, said before it starts, and its own messages.
  IDS_PLAN_BACKUP = 510,          // %s x7: kind, mode, ranges, card, image, form, verify
  IDS_PLAN_RESTORE = 511,         // %s x7: kind, mode, image, form, verify, ranges, card
  IDS_PLAN_VERIFY = 512,          // %s x6: kind, mode, image, form, ranges, card
  IDS_PLAN_KIND_SD = 513,
  IDS_PLAN_KIND_CFAST = 514,
  IDS_PLAN_MODE_DEFAULT = 515,    // %s: the planned bytes
  IDS_PLAN_MODE_ALL = 516,
  IDS_PLAN_MODE_SIZE = 517,       // %s: the planned bytes
  IDS_PLAN_RANGE_WHOLE = 518,     // %s %s: first and last disk offset
  IDS_PLAN_RANGE_TAIL = 519,      // %s x5: first part, tail, the gap's bytes
  IDS_PLAN_RANGE_GAP = 520,       // %s %s %s: first and last disk offset, the gap's bytes
  IDS_PLAN_CARD = 521,            // %s x4: device, model, size, bytes
  IDS_PLAN_MODEL_UNKNOWN = 522,
  IDS_PLAN_RAW = 523,
  IDS_PLAN_COMPRESSED = 524,      // %s: the image's form
  IDS_PLAN_VERIFY_ON = 525,
  IDS_PLAN_VERIFY_OFF = 526,
  IDS_DRY_RUN_DONE = 527,
  IDS_DRY_RUN_IMAGE_EXISTS = 528,  // %s: the image
  IDS_INTERRUPTED_NOTHING_WRITTEN = 530,
  IDS_INTERRUPTED_CANCELLED = 531,
  IDS_INTERRUPTED_VERIFY = 532,
  IDS_FINAL_LINE = 533,           // %s %s: the status text, the elapsed time
  IDS_DIFFERS_AT = 534,           // %llu %llX: the disk offset
  IDS_GIVE_YES_TO_WRITE = 535,
  IDS_GIVE_YES_TO_OVERWRITE = 536,  // %s: the image
  IDS_DISK_CANNOT_BE_OPENED = 537,  // %d %s: the disk number, the system's reason
  // The line that names the disk before a restore's question.
  IDS_SUMMARY_DISK = 540,           // %d: the disk number
  IDS_SUMMARY_REMOVABLE = 541,
  IDS_SUMMARY_FIXED = 542,
  IDS_SUMMARY_VOLUMES = 543,        // %s: the volumes, or IDS_INFO_NONE
  // A command that names several cards: one job per card, followed together.
  IDS_CARD_LABEL = 560,             // %d %s: the disk number, the device
  IDS_CARDS_LISTED_TWICE = 561,     // %s %s %s: the two operands, the card
  IDS_CARDS_SAME_IMAGE = 562,       // %s %s %s: the two cards, the image
  IDS_CARDS_WRITE_QUESTION = 563,   // %s %d: the image, how many cards
  IDS_CARDS_OVERWRITE_QUESTION = 564,  // %s: the images, one per line
  IDS_CARD_STARTING = 565,
  IDS_CARD_SUCCESS = 566,
  IDS_CARD_FAILED = 567,
  IDS_CARD_REFUSED = 568,
  IDS_CARD_INTERRUPTED = 569,
  IDS_CARDS_SUCCEEDED = 570,        // %d %d: the cards that succeeded, all of them
  IDS_CARDS_FAILED = 571,           // %s: the cards
  IDS_CARDS_INCOMPLETE = 572,       // %s: the cards
  IDS_CARD_NO_RESULT = 573,         // %d: the job's exit code
  IDS_CARD_NOT_STARTED = 574,       // %s: why
  IDS_CARDS_CANCELLING = 575,
  IDS_REASON_FREE_SPACE_CARDS = 576,  // %s %s %s: the cards, bytes free, the cards' bytes
  // What a copy covers, and the data a range would leave out.
  IDS_AREA_PARTITION = 660,         // %d %s %s: the number, its type, where it ends
  IDS_AREA_WHOLE_DISK_FS = 661,     // %s %s: the file system, where it ends
  IDS_RANGE_WHOLE_CARD = 662,
  IDS_RANGE_FIRST_AND_TAIL = 663,   // %s %s %s: the first part, the tail, the card
  IDS_RANGE_FIRST_PART = 664,       // %s %s: the first part, the card
  IDS_WHOLE_CARD_QUESTION = 665,    // %s %s %s %s: the area, the card, the range, the gap
  IDS_RANGE_LEAVES_DATA_OUT = 666,
  IDS_REASON_RANGE_LEAVES_OUT = 667,  // %s %s: the area, the range
  IDS_IMAGE_LACKS_DATA = 668,
  IDS_REASON_IMAGE_LACKS = 669,     // %s %s: the area, what the image holds of the card
  IDS_IMAGE_LACKS_QUESTION = 670,   // %s %s: the area, what the image holds of the card
  IDS_COPIED_RANGE = 671,           // %s: the range
  IDS_WRITTEN_RANGE = 672,          // %s: the range
  IDS_CLI_OPTION_DEFAULT_RANGE = 673,
  IDS_BYTE_COUNT = 674,             // %s: the grouped count
  IDS_CARD_UNCHANGED = 675,
  IDS_BACKUP_STOPPED_NO_IMAGE = 676,
  IDS_RECOVERY_STOPPED = 677,
  IDS_BACKUP_KEPT_SIDE_FILE_FAILED = 678,  // %s: the image
  // The window finishes its jobs: the whole card offered, the outcome said, pauses shown.
  IDS_IMAGE_WRONG_SIZE = 679,
  IDS_SMALL_CARD_WHOLE_CARD_QUESTION = 680,  // %s %s: the card, the default range
  IDS_WRITE_WHOLE_CARD_QUESTION = 681,       // %s %s: why (682 or 683), the card
  IDS_CARD_BELOW_DEFAULT_RANGE = 682,        // %s %s: the card, the default range
  IDS_IMAGE_NOT_DEFAULT_RANGE = 683,         // %s %s: the image, the default range in words
  IDS_BACKUP_COMPLETE = 684,
  IDS_RECOVERY_COMPLETE = 685,
  IDS_RESULT_IMAGE = 686,                    // %s: the path
  IDS_RESULT_BYTES = 687,                    // %s: the grouped count
  IDS_RESULT_SHA256 = 688,                   // %s: the digest
  IDS_RESULT_PROOF_MATCHED = 689,            // %s: the digest
  IDS_RESULT_READ_BACK = 690,
  IDS_RESULT_NOT_READ_BACK = 691,
  IDS_RESULT_NO_PROOF = 692,
  IDS_NO_IMAGE_KEPT = 693,
  IDS_EARLIER_IMAGE_KEPT = 694,              // %s: the path
  IDS_STATUS_PAUSED = 695,
  IDS_NOT_USABLE_NAME_SAYS_ARCHIVE = 696,    // %s %s: the name's ending, what it is (697, 698)
  IDS_CONTENT_IS_TEXT = 697,
  IDS_CONTENT_IS_OTHER = 698,
  IDS_CARD_ONLY_READ = 699,
  // Reasons the commands give in words of their own.
  IDS_REASON_NO_ANSWER_FROM_DISK = 760,
  IDS_REASON_NO_IMAGE_NAME = 761,
  IDS_DISK_NUMBER_NAME = 762,                // %d: the disk's number
  IDS_REASON_VOLUME_NOT_TAKEN = 763,         // %s: the volume
  // Write-protected cards and the names of disks that do not drift.
  IDS_REASON_WRITE_PROTECTED = 640,
  IDS_READ_ONLY = 641,               // the mark of a write-protected card in lists
  IDS_INFO_READ_ONLY = 642,
  IDS_LIST_READ_ONLY = 643,
  IDS_INFO_STABLE_NAME = 644,
  IDS_LIST_STABLE_NAME = 645,        // %s: the stable name
  IDS_UNATTENDED_NUMBER = 646,       // %s %s: the disk number, the path to name instead
  IDS_CLI_HELP_DISK_NAMES = 648,
  // The names beside a backup's image: a name that is no file is never replaced (the
  // system's reason follows), and the earlier image's proof goes before the new image is
  // named (%s: why it could not).
  IDS_IMAGE_NAME_NOT_A_FILE = 600,
  IDS_OLD_PROOF_NOT_REMOVED = 601,
  // A backup's status when its image could not be written (the card was read well).
  IDS_STATUS_IMAGE_WRITE_ERROR = 620,
  IDS_STATUS_IMAGE_VOLUME_FULL = 621,
  // %s: the reader's reason. An image whose length shows only once read, read through
  // before the card is touched because the length its end records does not fit.
  IDS_REASON_STREAM_NOT_WHOLE = 622,
  // The window program's command line, answered before any window opens: the usage
  // lines, the help under them, an option it does not know (%s: the option).
  IDS_WINDOW_USAGE = 700,
  IDS_WINDOW_HELP = 701,
  IDS_WINDOW_UNKNOWN_OPTION = 702,
  // A second start in a desktop session where a copy runs: its window could not be reached;
  // or whether a copy runs could not be told (%s: why).
  IDS_FIRST_COPY_UNREACHABLE = 703,
  IDS_INSTANCE_MARKER_FAILED = 704,
  // No way to ask for administrator rights here (no pkexec): how the user gets them.
  IDS_RIGHTS_HOW_TO_GET = 705,
  // The file chooser's title and accept button, by what the chosen file is for.
  IDS_CHOOSER_SAVE = 706,
  IDS_CHOOSER_OPEN = 707,
  // The card's volumes named by the questions before a recovery and before a backup of a
  // mounted card, and the volumes a backup could not mount again.
  IDS_CARD_VOLUMES_HEADING = 720,
  IDS_CARD_VOLUME_MOUNTED_AT = 721,   // %s %s: the volume as named, its mount points
  IDS_CARD_NO_VOLUMES = 722,
  IDS_CARD_WILL_BE_ERASED = 723,
  IDS_MOUNTED_CARD_BACKUP_QUESTION = 724,  // %s: the disk's name; the volumes follow
  IDS_MOUNTED_CARD_REMOUNT_PROMISE = 725,
  IDS_VOLUME_NOT_MOUNTED_AGAIN = 726,  // %s %s %s: the volume, the mount point, why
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
// The same in a given language, for files that keep one language whatever the window shows.
bool LoadTextIn(int id, Language language, std::string* text);
std::string LoadTextIn(int id, Language language);

// Formats a loaded text printf-style, as the program's 260-byte message buffers did, but
// without cutting the result.
std::string FormatText(const char* format, ...);

// A box's text with the reason it came to be shown: `text` (the first line stays the
// program's own message), a blank line and `reason`; `text` alone when there is no reason.
std::string TextWithReason(const std::string& text, const std::string& reason);

// An unsigned count with its thousands grouped, as "1,019,215,872".
std::string GroupedNumber(unsigned long long value);

}  // namespace orvane
