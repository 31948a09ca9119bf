// A dialog template as data: the window's frame, font and size, and its controls in template
// order (which is also the tab order). Positions and sizes are in dialog units, as the
// program's dialogs were designed; each framework implementation converts them for its
// platform and builds the window from this description alone. The format is the dialog
// framework's (namespace fw); it lives with the program's templates, the data it describes,
// so that the framework depends on the resources and never the other way round.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::fw {

enum class ControlKind {
  PushButton,
  CheckBox,     // auto check box
  RadioButton,  // auto radio button; consecutive ones form one group
  Edit,
  ComboBox,     // drop-down list
  Static,       // text, or a picture with kStaticPicture
  GroupBox,
  Progress,
  Animation,
};

// Control styles (bits; only those the program's templates use).
enum : uint32_t {
  kTabStop = 1u << 0,
  kBorder = 1u << 1,
  kClientEdge = 1u << 2,   // sunken edge
  kStaticEdge = 1u << 3,
  kAutoHScroll = 1u << 4,
  kVScroll = 1u << 5,
  kShowsBitmap = 1u << 6,  // button shows a picture (bitmap) instead of its text
  kShowsIcon = 1u << 7,    // button shows an icon instead of its text
  kCentred = 1u << 8,      // picture or text centred both ways
  kNotify = 1u << 9,
  kTransparent = 1u << 10,
  kAlignRight = 1u << 11,
  kCentreVertically = 1u << 12,
  kWordWrap = 1u << 13,
  kStaticPicture = 1u << 14,  // static control showing the picture `image`
};

// The id of a control nobody addresses (IDC_STATIC).
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  int id;  // IDC_STATIC (-1) for controls nobody addresses
  ControlKind kind;
  uint32_t style;
  std::string text;
  int x, y, width, height;  // dialog units
  int image = 0;            // picture of a kStaticPicture control
};

// Frame styles of the dialog window.
enum : uint32_t {
  kCaptionBar = 1u << 0,  // title bar; without it the window cannot be dragged
  kSystemMenu = 1u << 1,  // window menu and close box
  kThinBorder = 1u << 2,
  kModalFrame = 1u << 3,
  kAppWindow = 1u << 4,  // gets a taskbar button
};

struct DialogTemplate {
  int id;
  uint32_t frame;
  std::string caption;
  std::string font_face;
  int font_points;
  bool font_japanese;       // the template asks for the Japanese character set
  int width, height;        // dialog units
  std::vector<ControlTemplate> controls;

  const ControlTemplate* Find(int control_id) const {
    for (const ControlTemplate& c : controls) {
      if (c.id == control_id) return &c;
    }
    return nullptr;
  }
};

// The program's templates (resources/dialogs). nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int template_id);

}  // namespace orvane::fw
