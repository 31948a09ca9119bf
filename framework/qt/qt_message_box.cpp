#include "framework/qt/qt_message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "framework/window.h"
#include "resources/dialogs/dialog_template.h"
#include "resources/strings/string_table.h"

namespace orvane::fw::qt {
namespace {

QString Text(int id) { return QString::fromStdString(LoadText(id)); }

// QMessageBox sizes itself to its text and leaves its caption only a little room, measured
// in a small title font: a window manager's bold title between its icon and buttons was cut
// ("Orvane Backup & Reco..."). A box is made at least as wide as its whole caption in a
// bold title font with room for the frame's icon and buttons. The box fixes its own size
// from its layout, so the width goes in as an empty row of the layout, which every new
// layout of the box (its icon, an informative text) replaces.
void LeaveRoomForCaption(QMessageBox& box, const QString& caption) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid || caption.isEmpty()) return;
  QFont title_font = box.font();
  title_font.setBold(true);
  const QFontMetrics metrics(title_font);
  const int decorations = 6 * metrics.height();  // icon, three buttons, margins
  const int width = metrics.horizontalAdvance(caption) + decorations;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(),
                0, 1, grid->columnCount());
}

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
  // Last: setting the icon lays the box out anew.
  LeaveRoomForCaption(*box, caption);
  return box;
}

int RunMessageBox(QMessageBox& box) {
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return kIdYes;
  if (answer == QMessageBox::No) return kIdNo;
  return kIdOk;
}

}  // namespace orvane::fw::qt
