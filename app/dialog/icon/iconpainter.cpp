#include "app/dialog/icon/iconpainter.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

namespace quillon {

namespace {

enum Colour : int {
    black, maroon, green, olive, navy, purple, teal, silver,
    grey, red, lime, yellow, blue, fuchsia, aqua, white,
};

constexpr QRgb kPalette[16] = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

// The drawing at one size, in whole pixels: every rectangle is inclusive of both corners.
struct IconLayout {
    QRect sheet;          // the CSV page behind the device
    int fold;             // size of the page's folded corner
    int firstRow;         // y of the first row of fields on the page
    int rowStep;
    int rowCount;
    int fieldWidth;       // width of one field; fields are one pixel apart (the comma)
    QRect body;           // the handheld
    QRect screen;
    QList<QPoint> curve;  // the rising curve on the screen, as a polyline
    QRect keys;           // the row of keys under the screen
    int keyCount;
};

IconLayout layoutFor(int size)
{
    if (size == 32) {
        return IconLayout{
            QRect(QPoint(14, 8), QPoint(31, 31)), 6, 17, 3, 5, 4,
            QRect(QPoint(1, 1), QPoint(17, 30)),
            QRect(QPoint(4, 4), QPoint(14, 17)),
            {QPoint(5, 16), QPoint(7, 15), QPoint(9, 13), QPoint(11, 9), QPoint(13, 6)},
            QRect(QPoint(4, 21), QPoint(14, 23)), 3,
        };
    }
    return IconLayout{
        QRect(QPoint(7, 4), QPoint(15, 15)), 3, 8, 2, 4, 2,
        QRect(QPoint(0, 0), QPoint(8, 15)),
        QRect(QPoint(2, 2), QPoint(6, 8)),
        {QPoint(2, 8), QPoint(4, 7), QPoint(5, 5), QPoint(6, 3)},
        QRect(QPoint(2, 11), QPoint(6, 12)), 2,
    };
}

void fill(QPainter& painter, const QRect& rect, Colour colour)
{
    painter.fillRect(rect, QColor::fromRgb(kPalette[colour]));
}

// A filled box with a one-pixel outline.
void box(QPainter& painter, const QRect& rect, Colour inside, Colour outline)
{
    fill(painter, rect, outline);
    fill(painter, rect.adjusted(1, 1, -1, -1), inside);
}

void drawSheet(QPainter& painter, const IconLayout& layout)
{
    const QRect& sheet = layout.sheet;
    box(painter, sheet, white, black);
    // The folded top right corner: above the diagonal the page is cut away, below it the
    // fold shows its back, edged in black.
    const int fold = layout.fold;
    const int foldLeft = sheet.right() - fold;
    for (int dy = 0; dy <= fold; ++dy) {
        for (int dx = 0; dx <= fold; ++dx) {
            const QRect pixel(foldLeft + dx, sheet.top() + dy, 1, 1);
            if (dx > dy)
                painter.fillRect(pixel, Qt::transparent);
            else if (dx == dy || dx == 0 || dy == fold)
                fill(painter, pixel, black);
            else
                fill(painter, pixel, silver);
        }
    }
    // Rows of fields, the first (the heading) in red, the others in navy, a gap for each
    // comma; only whole fields that fit inside the page's border.
    const int left = layout.body.right() + 2;
    for (int row = 0; row < layout.rowCount; ++row) {
        const int y = layout.firstRow + row * layout.rowStep;
        for (int x = left; x + layout.fieldWidth - 1 < sheet.right(); x += layout.fieldWidth + 1)
            fill(painter, QRect(QPoint(x, y), QSize(layout.fieldWidth, 1)), row == 0 ? red : navy);
    }
}

void drawDevice(QPainter& painter, const IconLayout& layout)
{
    box(painter, layout.body, grey, black);
    // A lighter left and top edge give the case some depth.
    fill(painter, QRect(QPoint(layout.body.left() + 1, layout.body.top() + 1), QPoint(layout.body.right() - 1, layout.body.top() + 1)),
         silver);
    fill(painter, QRect(QPoint(layout.body.left() + 1, layout.body.top() + 1), QPoint(layout.body.left() + 1, layout.body.bottom() - 1)),
         silver);
    box(painter, layout.screen, black, teal);
    painter.setPen(QColor::fromRgb(kPalette[lime]));
    for (qsizetype i = 1; i < layout.curve.size(); ++i)
        painter.drawLine(layout.curve[i - 1], layout.curve[i]);
    const QRect& keys = layout.keys;
    const int keyWidth = (keys.width() - (layout.keyCount - 1)) / layout.keyCount;
    for (int k = 0; k < layout.keyCount; ++k) {
        const QRect key(QPoint(keys.left() + k * (keyWidth + 1), keys.top()), QSize(keyWidth, keys.height()));
        fill(painter, key, k == 0 ? yellow : silver);
    }
}

} // namespace

QList<QRgb> iconPalette()
{
    return QList<QRgb>(std::begin(kPalette), std::end(kPalette));
}

QImage paintProgramIcon(int size)
{
    if (size != 32 && size != 16)
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const IconLayout layout = layoutFor(size);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        drawSheet(painter, layout);
        drawDevice(painter, layout);
    }
    return image;
}

} // namespace quillon
