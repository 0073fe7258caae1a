#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

namespace quillon {

// The sixteen colours of the program icon, in the classic order of 16-colour icons.
QList<QRgb> iconPalette();

// Draws the program icon, a handheld scan tool with a rising curve on its screen in front of
// a sheet of comma-separated rows, at 32 or 16 pixels square. The picture uses only colours
// of iconPalette() and a transparent background; any other size gives a null image.
QImage paintProgramIcon(int size);

} // namespace quillon
