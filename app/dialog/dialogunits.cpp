#include "app/dialog/dialogunits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace quillon {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero; c is never zero here.
int mulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    const long long rounded = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(rounded);
}

} // namespace

DialogBaseUnits dialogBaseUnits(const QFont& font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    DialogBaseUnits units;
    units.x = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    units.y = metrics.height();
    // A font without glyphs would give zero units and a dialog without size; one pixel per
    // unit step keeps every control visible.
    if (units.x < 1)
        units.x = 1;
    if (units.y < 1)
        units.y = 1;
    return units;
}

int dialogXToPixels(int x, DialogBaseUnits units)
{
    return mulDiv(x, units.x, 4);
}

int dialogYToPixels(int y, DialogBaseUnits units)
{
    return mulDiv(y, units.y, 8);
}

QRect dialogRectToPixels(int x, int y, int width, int height, DialogBaseUnits units)
{
    return QRect(dialogXToPixels(x, units), dialogYToPixels(y, units), dialogXToPixels(width, units),
                 dialogYToPixels(height, units));
}

QSize dialogSizeToPixels(int width, int height, DialogBaseUnits units)
{
    return QSize(dialogXToPixels(width, units), dialogYToPixels(height, units));
}

} // namespace quillon
