// The frames of the program's Qt windows and its message boxes. No window of the program
// offers a close, minimise or maximise button: a window ends only through its own buttons.
// Window managers that honour the toolkit's hints draw a title bar and nothing more.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <memory>

namespace orvane::fw::qt {

// A caption bar without buttons (the start-up dialogs, the main window, every box).
inline constexpr Qt::WindowFlags kTitleOnlyFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The window flags for a template's frame bits (kCaptionBar, kSystemMenu, ...).
Qt::WindowFlags FrameFlags(uint32_t frame);

// A message box of `style` (kBoxYesNo or kBoxOk, with an icon value), its buttons labelled in
// the user's language from the string table, Yes the default of a question unless the style
// asks for the second button (kBoxDefaultButton2: No).
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& text, const QString& caption,
                                            uint32_t style, QWidget* owner);

// Runs `box` modally; kIdYes, kIdNo or kIdOk.
int RunMessageBox(QMessageBox& box);

}  // namespace orvane::fw::qt
