// The font a template asks for, as the nearest face this system has, and the dialog units
// measured in that font. A template's sizes were laid out for the font's average character
// width and height (Windows measures its dialog base units in the dialog's own font); a
// face with taller or wider letters than the designed one needs more pixels per unit, or
// its texts are cut.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

#include "resources/dialogs/dialog_template.h"

namespace orvane::fw::qt {

// Pixels per dialog unit: a dialog unit is a quarter of the font's average character width
// across and an eighth of its height down.
struct DialogUnits {
  int base_x;
  int base_y;
  int X(int du) const { return (du * base_x + 2) / 4; }
  int Y(int du) const { return (du * base_y + 4) / 8; }
};

// The template's face (or the nearest one here) at the template's pixel size for 96 dots
// per inch; device scaling enlarges it with the whole window.
QFont TemplateFont(const DialogTemplate& tmpl);

// The base units of `font` as Windows measures them: the rounded average width of the 52
// Latin letters, and the font's height.
DialogUnits UnitsFor(const QFont& font);

// The largest font, no larger than `font`, in which `text` wrapped to `box` fits.
QFont FitWrapped(QFont font, const QString& text, const QSize& box);

}  // namespace orvane::fw::qt
