// Risk: a text of the native Windows window is cut by its control (a label wrapped onto a
// line it has no room for, a button or check box too narrow for its word), in either
// language; or a window of the program gets a minimise or maximise box.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/win32/win32_dialog_window.h"
#include "framework/win32/win32_platform.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/win32/win32_text.h"

namespace orvane {
namespace {

// A dialog of any template that sets the texts the program shows in it at run time, then
// runs the test's measuring on its window and ends.
class TextProbe : public fw::Dialog {
 public:
  TextProbe(int template_id, std::function<void(HWND)> measure)
      : fw::Dialog(template_id), measure_(std::move(measure)) {}

 protected:
  bool OnInitDialog() override {
    fw::Dialog::OnInitDialog();
    HWND hwnd = static_cast<fw::win32::Win32Platform&>(fw::CurrentPlatform())
                    .OpenWindows()
                    .back()
                    ->Handle();
    if (TemplateId() == IDD_KESTREL_ATTENTION) {
      SetItemText(IDC_ATTENTION_TEXT, LoadText(IDS_HIBERNATION_WARNING));
    }
    if (TemplateId() == IDD_KESTREL_DIALOG) {
      SetItemText(IDC_STATUS, "Failed to read the device information.");
      SetItemText(IDC_PERCENT, "100");
      SetItemText(IDC_CARD_KIND, "CFast card");
      SetItemText(IDC_VERSION, " Version 1, 0, 3, 0");
    }
    measure_(hwnd);
    EndDialog(fw::kIdOk);
    return true;
  }

 private:
  std::function<void(HWND)> measure_;
};

std::wstring TextOf(HWND hwnd) {
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return Utf8(name);
}

// The room a button gives its text: its client area without the parts the system draws
// around the text (a push button's edge and focus rectangle, a check mark and its gap, the
// indent of a group box's title).
RECT TextRoomOfButton(HWND child, LONG style, HDC dc) {
  RECT room;
  GetClientRect(child, &room);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      room.left += GetSystemMetrics(SM_CXMENUCHECK) + metrics.tmAveCharWidth / 2;
      break;
    case BS_GROUPBOX:
      InflateRect(&room, -metrics.tmAveCharWidth, 0);
      room.bottom = room.top + metrics.tmHeight;
      break;
    default:
      InflateRect(&room, -(GetSystemMetrics(SM_CXEDGE) + 1), -(GetSystemMetrics(SM_CYEDGE) + 1));
      break;
  }
  return room;
}

// One line per text of the window that does not fit in its control.
std::vector<std::string> Misfits(HWND dialog) {
  std::vector<std::string> found;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring text = TextOf(child);
    const std::string kind = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (text.empty() || (kind != "Static" && kind != "Button")) continue;
    if (kind == "Static" && ((style & SS_TYPEMASK) == SS_BITMAP ||
                             (style & SS_TYPEMASK) == SS_ICON)) {
      continue;
    }
    if (kind == "Button" && (style & (BS_BITMAP | BS_ICON))) continue;

    HDC dc = GetDC(child);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    RECT room;
    SIZE need{};
    if (kind == "Static") {
      // A static text wraps at word breaks: what does not fit is a word wider than the
      // control or a line below its bottom.
      GetClientRect(child, &room);
      RECT calc = {0, 0, room.right, 0};
      DrawTextW(dc, text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS |
                                                ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
      need = {calc.right, calc.bottom};
    } else {
      room = TextRoomOfButton(child, style, dc);
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &need);
    }
    SelectObject(dc, old);
    ReleaseDC(child, dc);
    const int width = room.right - room.left;
    const int height = room.bottom - room.top;
    if (need.cx > width || need.cy > height) {
      found.push_back(kind + " " + std::to_string(static_cast<short>(GetDlgCtrlID(child))) +
                      " \"" + Utf8(text.c_str()) + "\" needs " + std::to_string(need.cx) + "x" +
                      std::to_string(need.cy) + " px, has " + std::to_string(width) + "x" +
                      std::to_string(height));
    }
  }
  return found;
}

struct FitCase {
  const char* name;
  Language language;
  int template_id;
};

class Win32TextFitTest : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override {
    saved_language_ = CurrentLanguage();
    SetLanguage(GetParam().language);
    fw::SetPlatform(&platform_);
  }
  void TearDown() override {
    fw::SetPlatform(nullptr);
    SetLanguage(saved_language_);
  }

  fw::win32::Win32Platform platform_{GetModuleHandleW(nullptr)};
  Language saved_language_ = Language::English;
};

TEST_P(Win32TextFitTest, NoTextIsCutByItsControlAndTheFrameHasNoWindowButtons) {
  std::vector<std::string> misfits;
  LONG frame = 0;
  bool measured = false;
  TextProbe dialog(GetParam().template_id, [&](HWND hwnd) {
    measured = true;
    frame = GetWindowLongW(hwnd, GWL_STYLE);
    misfits = Misfits(hwnd);
  });
  EXPECT_EQ(dialog.DoModal(), fw::kIdOk);
  ASSERT_TRUE(measured);
  EXPECT_EQ(frame & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  for (const std::string& m : misfits) ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(
    DialogsInBothLanguages, Win32TextFitTest,
    ::testing::Values(FitCase{"CardKindEnglish", Language::English, IDD_KESTREL_SELECT},
                      FitCase{"CardKindJapanese", Language::Japanese, IDD_KESTREL_SELECT},
                      FitCase{"WarningEnglish", Language::English, IDD_KESTREL_ATTENTION},
                      FitCase{"WarningJapanese", Language::Japanese, IDD_KESTREL_ATTENTION},
                      FitCase{"MainWindowEnglish", Language::English, IDD_KESTREL_DIALOG},
                      FitCase{"MainWindowJapanese", Language::Japanese, IDD_KESTREL_DIALOG}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
