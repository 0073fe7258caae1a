// formatFixed writes the texts that fit its buffer directly and only the others through the
// text builder: the same 16 bytes must come out as when every text goes through the builder,
// the long texts near the 32-bit limits included, of which it writes only the whole pieces
// that fit.

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/commonutil.h"
#include "common/util/textbuilder.h"

namespace quillon {
namespace {

// The fixed-point text as the builder makes it: every piece through a text builder of 16
// characters.
void formatFixedThroughBuilder(std::int32_t value, char* text, std::int32_t divisor, std::uint8_t decimals)
{
    std::int64_t v = value;
    const std::int64_t d = divisor;
    std::int64_t scaleOfDecimals = 1;
    for (unsigned i = 0; i < decimals; ++i)
        scaleOfDecimals *= 10;
    const std::int64_t step = d >= scaleOfDecimals ? d / scaleOfDecimals : 1;
    if (step > 1) {
        const std::int64_t r = v % step < 0 ? -(v % step) : v % step;
        std::int64_t q = v / step;
        if (r >= step / 2)
            q += v >= 0 ? 1 : -1;
        v = q * step;
    }
    TextBuilder os(text, 16);
    if (v < 0)
        os.putChar('-');
    os.appendULong(static_cast<std::uint32_t>(v / d < 0 ? -(v / d) : v / d));
    if (decimals > 0) {
        os.putChar('.');
        char frac[11];
        std::int64_t remainder = v % d < 0 ? -(v % d) : v % d;
        for (std::uint8_t i = 0; i < decimals; ++i) {
            remainder *= 10;
            frac[i] = static_cast<char>('0' + remainder / d);
            remainder %= d;
        }
        frac[decimals] = '\0';
        os.appendText(frac);
    }
    os.apply(TextBuilder::ends);
}

void expectSameFixedText(std::int32_t value, std::int32_t divisor, std::uint8_t decimals)
{
    std::array<char, 16> fast;
    std::array<char, 16> general;
    fast.fill('x');
    general.fill('x');
    formatFixed(value, fast.data(), divisor, decimals);
    formatFixedThroughBuilder(value, general.data(), divisor, decimals);
    ASSERT_EQ(std::string(fast.data(), fast.size()), std::string(general.data(), general.size()))
        << value << " / " << divisor << " to " << int{decimals} << " decimals";
}

// Every divisor kind (thousandths, which take their own way, the other powers of ten and
// divisors that are none) with every number of decimals, on the values where the text changes
// length or rounding, the 32-bit limits, whose long texts no longer fit, and random values.
TEST(FormatFixedFastPathTest, SameTextAsThroughTheBuilder)
{
    const std::int32_t divisors[] = {1,       10,       100,       1000,       10000, 100000,
                                     1000000, 10000000, 100000000, 1000000000, 3,     7,
                                     999,     1001,     65536,     std::numeric_limits<std::int32_t>::max()};
    std::vector<std::int32_t> values = {0,       1,        -1,        4,        5,         -5,     49,
                                        50,      -50,      499,       500,      -500,      999,    1000,
                                        -1000,   999999,   -999999,   9999999,  99999999,  999999999,
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::max() - 499,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::min() + 1};
    std::mt19937 random(20240613);
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<std::int32_t>(random()) >> (random() % 32));
    for (std::int32_t divisor : divisors)
        for (std::uint8_t decimals = 0; decimals <= 10; ++decimals)
            for (std::int32_t value : values)
                expectSameFixedText(value, divisor, decimals);
}

} // namespace
} // namespace quillon
