#include "framework/qt/qt_message_box.h"

#include <QPushButton>

#include "framework/window.h"
#include "resources/dialogs/dialog_template.h"
#include "resources/strings/string_table.h"

namespace orvane::fw::qt {
namespace {

QString Text(int id) { return QString::fromStdString(LoadText(id)); }

// The icon field holds one value: the warning's bits include the error's.
QMessageBox::Icon IconOf(uint32_t style) {
  switch (style & kBoxIconMask) {
    case kBoxIconError:
      return QMessageBox::Critical;
    case kBoxIconWarning:
      return QMessageBox::Warning;
    default:
      return QMessageBox::Information;
  }
}

}  // namespace

Qt::WindowFlags FrameFlags(uint32_t frame) {
  if (!(frame & kCaptionBar)) {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint;
  }
  Qt::WindowFlags flags = kTitleOnlyFrame;
  if (frame & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& text, const QString& caption,
                                            uint32_t style, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowFlags(kTitleOnlyFrame);
  box->setWindowTitle(caption);
  box->setText(text);
  box->setTextFormat(Qt::PlainText);
  box->setIcon(IconOf(style));
  if (style & kBoxYesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(Text(IDS_BUTTON_YES));
    box->button(QMessageBox::No)->setText(Text(IDS_BUTTON_NO));
    box->setDefaultButton((style & kBoxDefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(Text(IDS_BUTTON_OK));
  }
  return box;
}

int RunMessageBox(QMessageBox& box) {
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return kIdYes;
  if (answer == QMessageBox::No) return kIdNo;
  return kIdOk;
}

}  // namespace orvane::fw::qt
