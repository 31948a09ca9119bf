// Numeric ids of the program's resources: dialog templates, controls, pictures and clips.
// Every framework implementation and every test addresses a control by these numbers.
#pragma once

namespace orvane {

// Dialog templates.
enum : int {
  IDD_KESTREL_DIALOG = 102,    // main window
  IDD_KESTREL_SELECT = 213,    // card kind
  IDD_KESTREL_ATTENTION = 214  // CFast warning
};

// Controls of the main window.
enum : int {
  IDC_BACKUP_BUTTON = 1000,
  IDC_DRIVE_LIST = 1001,
  IDC_EXIT_BUTTON = 1002,
  IDC_FILE_NAME = 1004,
  IDC_BROWSE_BUTTON = 1005,
  IDC_REFRESH_BUTTON = 1006,
  IDC_PROGRESS = 1007,
  IDC_PERCENT = 1008,
  IDC_RECOVERY_BUTTON = 1009,
  IDC_DRIVE_SIZE = 1010,
  IDC_STATUS = 1015,
  IDC_ANIMATION = 1016,
  IDC_VERSION = 1019,
  IDC_COMPRESS = 1020,
  IDC_VERIFY = 1021,
  IDC_CARD_KIND = 1030,
};

// Controls of the card-kind dialog and the warning.
enum : int {
  IDC_SELECT_OK = 1023,
  IDC_SELECT_CFAST = 1024,
  IDC_SELECT_CANCEL = 1025,
  IDC_SELECT_SD = 1026,
  IDC_ATTENTION_TEXT = 1027,
  IDC_ATTENTION_OK = 1028,
};

// Static controls without an id of their own.
inline constexpr int IDC_STATIC = -1;

// Pictures: bitmaps and icons share one id space.
enum : int {
  IDR_MAINFRAME = 128,          // window icon, 48 x 48
  IDB_BACKUP = 142,             // card to computer, available
  IDB_RECOVERY = 143,           // computer to card, available
  IDB_BACKUP_GREY = 164,        // unavailable
  IDB_RECOVERY_GREY = 165,      // unavailable
  IDI_BROWSE = 173,             // colour folder
  IDI_BROWSE_GREY = 185,        // grey folder
  IDI_REFRESH = 190,            // colour drive with magnifier
  IDI_REFRESH_GREY = 191,       // grey
  IDB_EXIT = 210,               // 32 x 32
  IDB_CARD_SD = 215,            // 116 x 29
  IDB_CARD_CFAST = 216,         // 157 x 33
  IDB_ATTENTION_HEADING = 218,  // 204 x 31
};

// Animation clips.
enum : int {
  IDR_CLIP_BACKUP = 166,
  IDR_CLIP_RECOVERY = 204,
};

}  // namespace orvane
