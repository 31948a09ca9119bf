/*
 * Picks the face and pixel size for a dialog template, turns a font's metrics into dialog units,
 * and shrinks a font until its wrapped text fits a box.
 */
#include "framework/qt/qt_template_font.h"

#include <QFontMetrics>
#include <QRect>
#include <QStringList>
#include <algorithm>

namespace orvane::fw::qt {

// The templates name Windows fonts; the others are the nearest faces on other systems, in
// order of preference. The Japanese template falls back to the Japanese Gothic faces.
QFont TemplateFont(const DialogTemplate& tmpl) {
  QFont font;
  if (tmpl.font_japanese) {
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("VL PGothic"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("DejaVu Sans")});
  } else {
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
  }
  // Points to pixels, with 36 as half of 72 so that the division rounds: 8 points give 804 / 72 =
  // 11.
  font.setPixelSize((tmpl.font_points * 96 + 36) / 72);
  return font;
}

DialogUnits UnitsFor(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average width, rounded: letters 312 pixels wide together give (12 + 1) / 2 = 6. At least
  // 1, so no unit is zero.
  return {std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
}

QFont FitWrapped(QFont font, const QString& text, const QSize& box) {
  // Nine pixels is the last size tried, and text too long even for that keeps it. A font already
  // at 8 or less comes back unchanged.
  for (int px = font.pixelSize(); px > 8; --px) {
    font.setPixelSize(px);
    const QRect need = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), box),
                                                       Qt::TextWordWrap | Qt::AlignLeft, text);
    if (need.height() <= box.height() && need.width() <= box.width()) break;
  }
  return font;
}

}  // namespace orvane::fw::qt
