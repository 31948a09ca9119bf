// Writes the Windows resource script of the program from the same data every other build
// uses: the dialog templates (resources/dialogs), the string table in both languages
// (resources/strings), and the pictures, clips, version block and manifest made by the
// build. Built and run on the build machine.
//
//   write_rc OUT.rc ART_FOLDER VERSION.rc MANIFEST
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialogs/dialog_template.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"

namespace orvane {
// The texts are written in both languages whatever the build machine's language is.
Language UserInterfaceLanguage() { return Language::English; }
}  // namespace orvane

namespace {

using orvane::fw::ControlKind;
using orvane::fw::ControlTemplate;
using orvane::fw::DialogTemplate;

// Code points of a UTF-8 text; stops at a malformed sequence.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* points) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    points->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// A wide string literal: printable ASCII as it is, everything else as 4-digit \x escapes
// of its UTF-16 units, so the script means the same whatever code page compiles it.
std::string WideLiteral(const std::string& text) {
  std::vector<uint32_t> points;
  if (!DecodeUtf8(text, &points)) {
    std::cerr << "write_rc: text is not UTF-8: " << text << "\n";
    std::exit(1);
  }
  std::string out = "L\"";
  char escape[8];
  auto unit = [&](uint32_t u) {
    std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(u));
    out += escape;
  };
  for (uint32_t cp : points) {
    if (cp == '"') {
      out += "\"\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp >= 0x20 && cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
    } else if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out + "\"";
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " | ") + p;
  return out.empty() ? "0" : out;
}

bool Has(uint32_t style, uint32_t bit) { return (style & bit) != 0; }

struct ControlStyles {
  const char* window_class;
  std::vector<std::string> style;
  std::vector<std::string> ex_style;
};

ControlStyles StylesOf(const ControlTemplate& c, bool starts_group) {
  using namespace orvane::fw;
  ControlStyles s;
  s.style = {"WS_CHILD", "WS_VISIBLE"};
  auto add = [&](bool on, const char* name) {
    if (on) s.style.push_back(name);
  };
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      s.window_class = "Button";
      s.style.push_back(c.kind == ControlKind::PushButton  ? "BS_PUSHBUTTON"
                        : c.kind == ControlKind::CheckBox  ? "BS_AUTOCHECKBOX"
                        : c.kind == ControlKind::GroupBox  ? "BS_GROUPBOX"
                                                           : "BS_AUTORADIOBUTTON");
      add(Has(c.style, kShowsBitmap), "BS_BITMAP");
      add(Has(c.style, kShowsIcon), "BS_ICON");
      add(Has(c.style, kCentred), "BS_CENTER");
      add(Has(c.style, kCentred), "BS_VCENTER");
      add(Has(c.style, kNotify), "BS_NOTIFY");
      break;
    case ControlKind::Edit:
      s.window_class = "Edit";
      s.style.push_back("ES_LEFT");
      add(Has(c.style, kAutoHScroll), "ES_AUTOHSCROLL");
      break;
    case ControlKind::ComboBox:
      s.window_class = "ComboBox";
      s.style.push_back("CBS_DROPDOWNLIST");
      break;
    case ControlKind::Static:
      s.window_class = "Static";
      if (Has(c.style, kStaticPicture)) {
        s.style.push_back("SS_BITMAP");
      } else {
        s.style.push_back(Has(c.style, kAlignRight) ? "SS_RIGHT" : "SS_LEFT");
      }
      add(Has(c.style, kCentreVertically), "SS_CENTERIMAGE");
      break;
    case ControlKind::Progress:
      s.window_class = "msctls_progress32";
      break;
    case ControlKind::Animation:
      s.window_class = "SysAnimate32";
      add(Has(c.style, kCentred), "ACS_CENTER");
      add(Has(c.style, kTransparent), "ACS_TRANSPARENT");
      break;
  }
  add(Has(c.style, kBorder), "WS_BORDER");
  add(Has(c.style, kVScroll), "WS_VSCROLL");
  add(Has(c.style, kTabStop), "WS_TABSTOP");
  add(starts_group, "WS_GROUP");
  if (c.kind != ControlKind::Animation && Has(c.style, kTransparent)) {
    s.ex_style.push_back("WS_EX_TRANSPARENT");
  }
  if (Has(c.style, kClientEdge)) s.ex_style.push_back("WS_EX_CLIENTEDGE");
  if (Has(c.style, kStaticEdge)) s.ex_style.push_back("WS_EX_STATICEDGE");
  return s;
}

void WriteDialog(std::ostream& rc, const DialogTemplate& t) {
  using namespace orvane::fw;
  std::vector<std::string> style = {"DS_SETFONT", "WS_POPUP", "WS_VISIBLE"};
  if (Has(t.frame, kModalFrame)) style.push_back("DS_MODALFRAME");
  if (Has(t.frame, kCaptionBar)) style.push_back("WS_CAPTION");
  if (Has(t.frame, kSystemMenu)) style.push_back("WS_SYSMENU");
  if (Has(t.frame, kThinBorder)) style.push_back("WS_BORDER");
  rc << t.id << " DIALOGEX 0, 0, " << t.width << ", " << t.height << "\n";
  rc << "STYLE " << Join(style) << "\n";
  if (Has(t.frame, kAppWindow)) rc << "EXSTYLE WS_EX_APPWINDOW\n";
  if (Has(t.frame, kCaptionBar)) rc << "CAPTION " << WideLiteral(t.caption) << "\n";
  // Weight 0 (normal), not italic; the character set: Shift-JIS (128) or the default (1).
  rc << "FONT " << t.font_points << ", " << WideLiteral(t.font_face) << ", 0, 0, "
     << (t.font_japanese ? "0x80" : "0x1") << "\n";
  rc << "BEGIN\n";
  ControlKind previous = ControlKind::GroupBox;
  bool first = true;
  for (const ControlTemplate& c : t.controls) {
    // Radio buttons in a row form one group: the first starts it, the next control ends it.
    const bool radio = c.kind == ControlKind::RadioButton;
    const bool starts_group =
        !first && (radio != (previous == ControlKind::RadioButton));
    const ControlStyles s = StylesOf(c, starts_group || (first && radio));
    const std::string text = Has(c.style, kStaticPicture) ? std::to_string(c.image)
                                                          : WideLiteral(c.text);
    rc << "    CONTROL " << text << ", " << c.id << ", \"" << s.window_class << "\", "
       << Join(s.style) << ", " << c.x << ", " << c.y << ", " << c.width << ", " << c.height;
    if (!s.ex_style.empty()) rc << ", " << Join(s.ex_style);
    rc << "\n";
    previous = c.kind;
    first = false;
  }
  rc << "END\n\n";
}

void WriteStrings(std::ostream& rc, orvane::Language language, const char* language_statement) {
  orvane::SetLanguage(language);
  rc << "LANGUAGE " << language_statement << "\nSTRINGTABLE\nBEGIN\n";
  for (int id = 0; id < 65536; ++id) {
    std::string text;
    if (!orvane::LoadText(id, &text)) continue;
    rc << "    " << id << ", " << WideLiteral(text) << "\n";
  }
  rc << "END\n\n";
}

std::string Quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) out += c == '\\' ? std::string("/") : std::string(1, c);
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: write_rc OUT.rc ART_FOLDER VERSION.rc MANIFEST\n";
    return 2;
  }
  const std::string art = argv[2];
  std::ostringstream rc;
  rc << "// Generated by resources/windows/write_rc.cpp; do not edit.\n"
     << "#include <windows.h>\n#include <commctrl.h>\n\n"
     << "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n";
  for (int id : {orvane::IDD_KESTREL_DIALOG, orvane::IDD_KESTREL_SELECT,
                 orvane::IDD_KESTREL_ATTENTION}) {
    const DialogTemplate* t = orvane::fw::FindDialogTemplate(id);
    if (!t) {
      std::cerr << "write_rc: no template " << id << "\n";
      return 1;
    }
    WriteDialog(rc, *t);
  }
  for (int id : {orvane::IDB_BACKUP, orvane::IDB_RECOVERY, orvane::IDB_BACKUP_GREY,
                 orvane::IDB_RECOVERY_GREY, orvane::IDB_EXIT, orvane::IDB_CARD_SD,
                 orvane::IDB_CARD_CFAST, orvane::IDB_ATTENTION_HEADING}) {
    rc << id << " BITMAP " << Quoted(art + "/" + std::to_string(id) + ".bmp") << "\n";
  }
  for (int id : {orvane::IDR_MAINFRAME, orvane::IDI_BROWSE, orvane::IDI_BROWSE_GREY,
                 orvane::IDI_REFRESH, orvane::IDI_REFRESH_GREY}) {
    rc << id << " ICON " << Quoted(art + "/" + std::to_string(id) + ".ico") << "\n";
  }
  for (int id : {orvane::IDR_CLIP_BACKUP, orvane::IDR_CLIP_RECOVERY}) {
    rc << id << " AVI " << Quoted(art + "/" + std::to_string(id) + ".avi") << "\n";
  }
  rc << "\n";
  WriteStrings(rc, orvane::Language::English, "LANG_ENGLISH, SUBLANG_ENGLISH_US");
  WriteStrings(rc, orvane::Language::Japanese, "LANG_JAPANESE, SUBLANG_DEFAULT");
  rc << "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
     << "#include " << Quoted(argv[3]) << "\n"
     << "1 24 " << Quoted(argv[4]) << "\n";

  std::ofstream out(argv[1], std::ios::binary);
  out << rc.str();
  return out.good() ? 0 : 1;
}
