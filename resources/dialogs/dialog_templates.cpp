// The program's three dialog templates: the main window (102), the card-kind dialog (213) and
// the CFast warning (214). Positions and sizes are dialog units; controls are listed in
// template order, which is the tab order. A few labels of the main window are wider than
// first drawn ("Drive Size", "Backup", "Recovery", and the percentage, widened to the left
// for "100"), so that their texts fit in the fonts other systems substitute for the
// template's, whose letters are wider and taller.
#include "resources/dialogs/dialog_template.h"
#include "resources/resource_ids.h"

namespace orvane::fw {
namespace {

// The percentage is right-aligned and ends at 253 + 15 = 268, one unit before its "%" at 269, so a
// longer number grows to the left and the sign stays put. The browse button, the drive list, the
// progress bar and the exit button all end at 277 (257 + 20, 61 + 216, 6 + 271, 207 + 70); move
// them together. Labels that share IDC_STATIC cannot be told apart by id, so a text that must
// change at run time needs an id of its own.
const DialogTemplate kMainWindow{
    IDD_KESTREL_DIALOG,
    kCaptionBar | kModalFrame | kAppWindow,
    "Orvane Backup & Recovery",
    "MS Shell Dlg",
    8,
    false,
    282,
    202,
    {
        {IDC_FILE_NAME, ControlKind::Edit,
         kBorder | kAutoHScroll | kClientEdge | kStaticEdge | kTabStop, "", 61, 10, 190, 12},
        {IDC_BROWSE_BUTTON, ControlKind::PushButton, kShowsIcon | kTabStop, "", 257, 6, 20, 20},
        {IDC_DRIVE_LIST, ControlKind::ComboBox, kVScroll | kClientEdge | kStaticEdge | kTabStop,
         "", 61, 27, 216, 63},
        {IDC_REFRESH_BUTTON, ControlKind::PushButton, kShowsIcon | kCentred | kTabStop, "", 257,
         44, 20, 20},
        {IDC_COMPRESS, ControlKind::CheckBox, kTabStop, "Compress", 191, 48, 64, 10},
        {IDC_VERIFY, ControlKind::CheckBox, kTabStop, "Verify", 191, 59, 64, 10},
        {IDC_BACKUP_BUTTON, ControlKind::PushButton, kShowsBitmap | kCentred | kNotify | kTabStop,
         "CF -> IMG", 5, 141, 70, 35},
        {IDC_RECOVERY_BUTTON, ControlKind::PushButton,
         kShowsBitmap | kCentred | kNotify | kTransparent | kTabStop, "IMG -> CF", 106, 141, 70,
         35},
        {IDC_EXIT_BUTTON, ControlKind::PushButton,
         kShowsBitmap | kCentred | kTransparent | kTabStop, "", 207, 141, 70, 35},
        {IDC_STATIC, ControlKind::Static, 0, "Drive Letter", 8, 26, 39, 8},
        {IDC_STATIC, ControlKind::Static, 0, "File Name", 8, 12, 43, 8},
        {IDC_PROGRESS, ControlKind::Progress, kBorder, "", 6, 124, 271, 14},
        {IDC_PERCENT, ControlKind::Static, kAlignRight, "0", 253, 115, 15, 8},
        {IDC_STATIC, ControlKind::Static, 0, "%", 269, 115, 10, 9},
        {IDC_STATIC, ControlKind::Static, 0, "Drive Size", 8, 48, 42, 8},
        {IDC_DRIVE_SIZE, ControlKind::Static, 0, "", 60, 49, 68, 8},
        {IDC_STATUS, ControlKind::Static, 0, "", 8, 112, 202, 8},
        {IDC_ANIMATION, ControlKind::Animation, kCentred | kTransparent, "", 10, 80, 264, 30},
        {IDC_STATIC, ControlKind::GroupBox, 0, "", 2, 0, 279, 188},
        {IDC_VERSION, ControlKind::Static, kAlignRight | kCentreVertically | kTransparent, "",
         180, 192, 100, 8},
        {IDC_CARD_KIND, ControlKind::Static, 0, "CFast card", 191, 70, 80, 10},
        {IDC_STATIC, ControlKind::Static, 0, "(Drive Number)", 5, 34, 55, 8},
        {IDC_STATIC, ControlKind::Static, 0, "Backup", 28, 176, 28, 8},
        {IDC_STATIC, ControlKind::Static, 0, "Recovery", 127, 177, 36, 8},
        {IDC_STATIC, ControlKind::Static, 0, "Exit", 239, 176, 13, 8},
    },
};

// The group box spans 18 to 264 across and 10 to 78 down, and must enclose both radio buttons,
// which reach 259 and 68. Unlike the main window it has no kAppWindow.
const DialogTemplate kCardKind{
    IDD_KESTREL_SELECT,
    kCaptionBar | kModalFrame,
    "Orvane Backup & Recovery",
    "MS Shell Dlg",
    8,
    false,
    282,
    129,
    {
        {IDC_SELECT_CFAST, ControlKind::RadioButton, kShowsBitmap | kTabStop, "CFast Card", 28,
         28, 125, 40},
        {IDC_SELECT_SD, ControlKind::RadioButton, kShowsBitmap | kTabStop, "SD Card", 159, 28,
         100, 40},
        {IDC_SELECT_OK, ControlKind::PushButton, kTabStop, "OK", 18, 88, 115, 26},
        {IDC_SELECT_CANCEL, ControlKind::PushButton, kTabStop, "Cancel", 148, 88, 115, 26},
        {IDC_STATIC, ControlKind::GroupBox, 0, "Select the drive", 18, 10, 246, 68},
    },
};

// The last control is the only one in these templates with a ninth value, the picture's id. Text
// and title are empty here.
const DialogTemplate kWarning{
    IDD_KESTREL_ATTENTION,
    kThinBorder,
    "",
    "MS UI Gothic",
    12,
    true,
    188,
    128,
    {
        {IDC_ATTENTION_TEXT, ControlKind::Static, kWordWrap, "", 7, 34, 174, 64},
        {IDC_ATTENTION_OK, ControlKind::PushButton, kTabStop, "OK", 55, 100, 77, 18},
        {IDC_STATIC, ControlKind::Static, kStaticPicture, "", 48, 7, 91, 16,
         IDB_ATTENTION_HEADING},
    },
};

}  // namespace

// Returns a pointer to one of the constants above, which live as long as the program, so the
// caller neither frees nor changes it. The constants have internal linkage, which makes this the
// way other source files reach them.
const DialogTemplate* FindDialogTemplate(int template_id) {
  // A new template must be added to this list too, or its id finds nothing.
  for (const DialogTemplate* t : {&kMainWindow, &kCardKind, &kWarning}) {
    // For 213 the first comparison (102) fails and the second returns &kCardKind.
    if (t->id == template_id) return t;
  }
  // An id of another kind, such as the icon's 128, ends here, so callers must check for null.
  return nullptr;
}

}  // namespace orvane::fw
