#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "app/dialog/dialogunits.h"

namespace quillon {
namespace {

TEST(DialogUnitsTest, ScalesAndRoundsLikeTheDialogManager)
{
    struct Case {
        DialogBaseUnits units;
        int dialogUnits;
        int x;
        int y;
    };
    // x = units * base.x / 4 and y = units * base.y / 8, to the nearest pixel, halves away
    // from zero.
    const std::vector<Case> cases = {
        {{6, 13}, 65, 98, 106},   // 97.5 rounds up; 105.625
        {{6, 13}, 10, 15, 16},    // 16.25
        {{6, 13}, 14, 21, 23},    // 22.75
        {{6, 13}, 335, 503, 544}, // 502.5; 544.375
        {{7, 16}, 50, 88, 100},   // 87.5
        {{8, 16}, 55, 110, 110},
        {{6, 13}, 0, 0, 0},
        {{6, 13}, -65, -98, -106}, // halves away from zero on both sides
        {{5, 12}, 1, 1, 2},       // 1.25; 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialogUnits << " units at " << c.units.x << "x" << c.units.y);
        EXPECT_EQ(dialogXToPixels(c.dialogUnits, c.units), c.x);
        EXPECT_EQ(dialogYToPixels(c.dialogUnits, c.units), c.y);
    }
}

TEST(DialogUnitsTest, RectanglesScalePositionAndSizeEachOnTheirOwn)
{
    const DialogBaseUnits units{6, 13};
    // The edit box of the export dialog: 10, 30, 335 x 14.
    EXPECT_EQ(dialogRectToPixels(10, 30, 335, 14, units), QRect(15, 49, 503, 23));
    EXPECT_EQ(dialogSizeToPixels(352, 55, units), QSize(528, 89));
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheFontMetrics)
{
    // In a fixed-pitch font every letter is as wide as the next, so the average letter width
    // is that width; the height is the font's character height.
    QFont fixed(QStringLiteral("DejaVu Sans Mono"), 10);
    fixed.setStyleHint(QFont::Monospace);
    ASSERT_TRUE(QFontInfo(fixed).fixedPitch()) << "no fixed-pitch font installed";
    const QFontMetrics metrics(fixed);
    const DialogBaseUnits units = dialogBaseUnits(fixed);
    EXPECT_EQ(units.x, metrics.horizontalAdvance(QLatin1Char('m')));
    EXPECT_EQ(units.y, metrics.height());

    // A larger font has larger units.
    QFont small(QStringLiteral("DejaVu Sans"), 8);
    QFont large(QStringLiteral("DejaVu Sans"), 16);
    const DialogBaseUnits smallUnits = dialogBaseUnits(small);
    const DialogBaseUnits largeUnits = dialogBaseUnits(large);
    EXPECT_GT(smallUnits.x, 0);
    EXPECT_GT(largeUnits.x, smallUnits.x);
    EXPECT_GT(largeUnits.y, smallUnits.y);
}

} // namespace
} // namespace quillon
