#include <set>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "app/dialog/icon/iconpainter.h"
#include "app/dialog/programicon.h"

namespace quillon {
namespace {

// Opaque pixels of an image that are not in the palette, and the number of opaque pixels.
struct ColourCount {
    int opaque = 0;
    int foreign = 0;
    std::set<QRgb> colours;
};

ColourCount countColours(const QImage& image)
{
    const QList<QRgb> palette = iconPalette();
    ColourCount count;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++count.opaque;
            count.colours.insert(pixel);
            if (qAlpha(pixel) != 255 || !palette.contains(pixel))
                ++count.foreign;
        }
    }
    return count;
}

TEST(ProgramIconTest, PaletteHasSixteenDistinctOpaqueColours)
{
    const QList<QRgb> palette = iconPalette();
    ASSERT_EQ(palette.size(), 16);
    EXPECT_EQ(std::set<QRgb>(palette.begin(), palette.end()).size(), 16u);
    for (QRgb colour : palette)
        EXPECT_EQ(qAlpha(colour), 255);
}

TEST(ProgramIconTest, ResourceHoldsBothSizesAsDrawn)
{
    const QIcon icon = programIcon();
    for (int size : {32, 16}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage stored = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = paintProgramIcon(size);
        ASSERT_FALSE(drawn.isNull());
        ASSERT_EQ(stored.size(), QSize(size, size));
        EXPECT_EQ(stored, drawn) << "the built resource is the painter's picture";

        const ColourCount count = countColours(stored);
        EXPECT_EQ(count.foreign, 0) << "only the 16 colours, no blended pixels";
        // A picture, not an empty or one-colour square: most of the square is painted, the
        // corner of the folded page is transparent, and several colours are used.
        EXPECT_GT(count.opaque, size * size / 2);
        EXPECT_LT(count.opaque, size * size);
        EXPECT_GE(count.colours.size(), 6u);
    }
}

TEST(ProgramIconTest, OnlyTheTwoIconSizesAreDrawn)
{
    for (int size : {0, 15, 24, 48, -32})
        EXPECT_TRUE(paintProgramIcon(size).isNull()) << size;
    // The small picture is its own drawing, not the large one scaled down.
    const QImage scaled = paintProgramIcon(32).scaled(16, 16);
    EXPECT_NE(paintProgramIcon(16), scaled);
}

} // namespace
} // namespace quillon
