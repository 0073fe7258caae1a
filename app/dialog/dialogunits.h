#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace quillon {

// The dialog base units of a font: the average width of its letters and its character
// height, in pixels. A dialog unit is a quarter of the first horizontally and an eighth of
// the second vertically, so a layout given in dialog units grows and shrinks with the font.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// Measures the base units of font as the dialog manager of the original platform does:
// the width of the 52 letters A-Z and a-z, divided by 26 and halved with rounding, and
// the font's full character height.
DialogBaseUnits dialogBaseUnits(const QFont& font);

// One length in dialog units scaled to pixels, rounded to the nearest pixel, halves away
// from zero (the platform's MulDiv).
int dialogXToPixels(int x, DialogBaseUnits units);
int dialogYToPixels(int y, DialogBaseUnits units);

// A control's rectangle given in dialog units: position and size each scaled on their own.
QRect dialogRectToPixels(int x, int y, int width, int height, DialogBaseUnits units);
QSize dialogSizeToPixels(int width, int height, DialogBaseUnits units);

} // namespace quillon
