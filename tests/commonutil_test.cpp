#include "common/util/commonutil.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/util/hexdigits.h"
#include "tests/reportcapture.h"

namespace quillon {
namespace {

using test::ReportCapture;

struct FixedCase {
    std::int32_t value;
    std::int32_t divisor;
    std::uint8_t decimals;
    const char* expected;
};

// A number in a test name: "Minus" for the sign, "Point" for the decimal point, no '+'.
std::string nameOfNumber(std::string_view text)
{
    std::string name;
    for (const char ch : text) {
        if (ch == '-')
            name += "Minus";
        else if (ch == '.')
            name += "Point";
        else if (ch != '+')
            name += ch;
    }
    return name;
}

// Names a case after its inputs, e.g. Minus2500Over1000To0.
std::string fixedCaseName(const testing::TestParamInfo<FixedCase>& info)
{
    const FixedCase& c = info.param;
    return nameOfNumber(std::to_string(c.value)) + "Over" + std::to_string(c.divisor) + "To" +
           std::to_string(c.decimals);
}

class FormatFixedTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, WritesRoundedTextWithExactDecimals)
{
    const FixedCase& c = GetParam();
    char text[16];
    std::memset(text, 'x', sizeof text);
    ReportCapture capture;
    EXPECT_EQ(formatFixed(c.value, text, c.divisor, c.decimals), text);
    EXPECT_STREQ(text, c.expected);
    EXPECT_TRUE(ReportCapture::messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixedTest,
    testing::Values(
        // The documented examples.
        FixedCase{3906, 1000, 1, "3.9"}, FixedCase{16383750, 1000, 0, "16384"},
        FixedCase{5, 1000, 3, "0.005"}, FixedCase{-500, 1000, 1, "-0.5"},
        FixedCase{999999, 1000, 2, "1000.00"}, FixedCase{-400, 1000, 0, "0"},
        FixedCase{-600, 1000, 0, "-1"},
        // Halves go away from zero, just below a half goes toward it.
        FixedCase{2500, 1000, 0, "3"}, FixedCase{-2500, 1000, 0, "-3"}, FixedCase{2499, 1000, 0, "2"},
        FixedCase{-2499, 1000, 0, "-2"}, FixedCase{1250, 1000, 1, "1.3"}, FixedCase{-1249, 1000, 1, "-1.2"},
        FixedCase{-1250, 1000, 1, "-1.3"}, FixedCase{-1005, 1000, 2, "-1.01"},
        // Rounding to zero never leaves a minus sign; small negatives that stay keep it.
        FixedCase{-4, 1000, 1, "0.0"}, FixedCase{-49, 1000, 1, "0.0"}, FixedCase{-50, 1000, 1, "-0.1"},
        FixedCase{-1, 1000, 3, "-0.001"}, FixedCase{0, 1000, 3, "0.000"},
        // Leading zeros of the fraction are kept.
        FixedCase{1005, 1000, 3, "1.005"}, FixedCase{100050, 100000, 4, "1.0005"},
        FixedCase{-90, 1000, 2, "-0.09"},
        // Other divisors and the limits of the 32-bit value.
        FixedCase{123, 1, 0, "123"}, FixedCase{-7, 10, 1, "-0.7"}, FixedCase{-15, 10, 0, "-2"},
        FixedCase{std::numeric_limits<std::int32_t>::max(), 1000, 0, "2147484"},
        FixedCase{std::numeric_limits<std::int32_t>::min(), 1000, 3, "-2147483.648"},
        FixedCase{std::numeric_limits<std::int32_t>::min(), 1, 0, "-2147483648"},
        FixedCase{std::numeric_limits<std::int32_t>::max(), 1000000000, 9, "2.147483647"},
        // More decimals than the divisor has zeros: the exact value with trailing zeros.
        FixedCase{1234, 1000, 4, "1.2340"}, FixedCase{-5, 10, 3, "-0.500"}),
    fixedCaseName);

TEST(FormatFixed, RefusesDivisorBelowOneAndCapsDecimalsWithReports)
{
    ReportCapture capture;
    char text[16];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(formatFixed(5, text, 0, 0), text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(formatFixed(5, text, -10, 1), text);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(ReportCapture::messages().size(), 2U);
    EXPECT_EQ(ReportCapture::messages()[0], "Fixed-point divisor out of range");

    // 200 decimals would overrun the fraction; they are taken as 10, and the 16-character text
    // keeps what fits.
    capture.clear();
    char guarded[32];
    std::memset(guarded, 'x', sizeof guarded);
    EXPECT_EQ(formatFixed(12, guarded, 1000, 200), guarded);
    EXPECT_STREQ(guarded, "0.0120000000");
    EXPECT_EQ(guarded[16], 'x');
    ASSERT_EQ(ReportCapture::messages().size(), 1U);
    EXPECT_EQ(ReportCapture::messages()[0], "Fixed-point decimals out of range");

    // A text that would pass 16 characters stops at a whole piece and stays terminated.
    std::memset(guarded, 'x', sizeof guarded);
    formatFixed(std::numeric_limits<std::int32_t>::min(), guarded, 1, 10);
    EXPECT_STREQ(guarded, "-2147483648.");
    EXPECT_EQ(guarded[16], 'x');
}

struct DecimalCase {
    double x;
    std::uint8_t decimals;
    const char* expected;
};

// Names a case after its inputs in their shortest exact form, e.g. Minus0Point0005185To3.
std::string decimalCaseName(const testing::TestParamInfo<DecimalCase>& info)
{
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), info.param.x);
    return nameOfNumber(std::string_view(text, static_cast<std::size_t>(written.ptr - text))) + "To" +
           std::to_string(info.param.decimals);
}

class FormatDecimalTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(FormatDecimalTest, RoundsOnOneExtraDigit)
{
    const DecimalCase& c = GetParam();
    char text[16];
    EXPECT_EQ(formatDecimal(c.x, text, c.decimals), text);
    EXPECT_STREQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatDecimalTest,
    testing::Values(DecimalCase{62.137, 0, "62"}, DecimalCase{-0.0005185, 3, "-0.001"},
                    DecimalCase{2.5, 0, "3"}, DecimalCase{-2.5, 0, "-3"}, DecimalCase{0.04, 1, "0.0"},
                    DecimalCase{-0.04, 1, "0.0"}, DecimalCase{1.23456, 4, "1.2346"},
                    DecimalCase{0.0001, 4, "0.0001"}, DecimalCase{-19.99, 1, "-20.0"},
                    DecimalCase{7.0, 2, "7.00"},
                    // Only the one extra digit decides: 0.149 has 4 as its extra digit.
                    DecimalCase{0.149, 1, "0.1"},
                    // Beyond 32 bits the value saturates instead of wrapping.
                    DecimalCase{1e12, 0, "214748365"}, DecimalCase{-1e12, 0, "-214748365"},
                    DecimalCase{std::nan(""), 2, "0.00"}),
    decimalCaseName);

TEST(FormatDecimal, MoreThanFourDecimalsGiveNullAndWriteNothing)
{
    for (const std::uint8_t decimals : {5, 6, 9, 255}) {
        char text[16];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(formatDecimal(1.5, text, decimals), nullptr) << int{decimals};
        EXPECT_EQ(std::string(text, sizeof text), std::string(16, 'x')) << int{decimals};
    }
}

TEST(HexDigit, GivesUppercaseDigitsAndReportsOutOfRange)
{
    ReportCapture capture;
    const std::string expected = "0123456789ABCDEF";
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(hexDigit(n), expected[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_TRUE(ReportCapture::messages().empty());
    for (const int n : {16, -1, 255}) {
        capture.clear();
        EXPECT_EQ(hexDigit(n), '\0') << n;
        ASSERT_EQ(ReportCapture::messages().size(), 1U) << n;
        EXPECT_EQ(ReportCapture::messages()[0], "BCD to convert out of range");
        EXPECT_EQ(ReportCapture::reports()[0].rfind("common/util/commonutil:", 0), 0U);
    }
}

TEST(ToFahrenheit, ConvertsThousandthsWithTruncatingDivision)
{
    struct Case {
        std::int32_t milliCelsius;
        std::int32_t milliFahrenheit;
    };
    const Case cases[] = {{-40000, -40000}, {100000, 212000}, {-17800, -40}, {0, 32000},
                          {83000, 181400}, {19, 32018}, {-19, 31982}, {6513500, 11756300}};
    for (const Case& c : cases) {
        EXPECT_EQ(toFahrenheit(c.milliCelsius), c.milliFahrenheit) << c.milliCelsius;
    }
}

TEST(IntegerRoutines, AbsoluteValueAndPower)
{
    EXPECT_EQ(absValue(-5), 5);
    EXPECT_EQ(absValue(5), 5);
    EXPECT_EQ(absValue(0), 0);
    EXPECT_EQ(absValue(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::min());

    struct Case {
        std::int32_t base;
        std::int32_t exponent;
        std::int32_t expected;
    };
    const Case cases[] = {{10, 0, 1},  {10, 1, 10},  {10, 3, 1000},    {10, 9, 1000000000}, {2, 30, 1 << 30},
                          {-3, 3, -27}, {-3, 4, 81}, {7, 5, 16807},    {0, 0, 1},           {0, 3, 0},
                          {2, -1, 0},  {1, -5, 1},   {-1, -3, -1},     {-1, -4, 1},
                          // Wraps at 32 bits: 2^32 is 0, 3^21 is taken modulo 2^32.
                          {2, 32, 0},  {3, 21, static_cast<std::int32_t>(10460353203LL & 0xFFFFFFFF)}};
    ReportCapture capture;
    for (const Case& c : cases) {
        EXPECT_EQ(intPower(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
    }
    EXPECT_TRUE(ReportCapture::messages().empty());
    EXPECT_EQ(intPower(0, -2), 0);
    ASSERT_EQ(ReportCapture::messages().size(), 1U);
    EXPECT_EQ(ReportCapture::messages()[0], "Power of zero to divide by");
}

TEST(TruncateToInt32, TruncatesTowardZeroAndSaturates)
{
    struct Case {
        double x;
        std::int32_t expected;
    };
    const Case cases[] = {{3.99, 3},
                          {-3.99, -3},
                          {-0.5, 0},
                          {2147483646.9, 2147483646},
                          {2147483648.0, 2147483647},
                          {-2147483648.9, -2147483647 - 1},
                          {-1e300, -2147483647 - 1},
                          {std::numeric_limits<double>::infinity(), 2147483647},
                          {std::nan(""), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(truncateToInt32(c.x), c.expected) << c.x;
    }
}

// The hexadecimal writers of every output, from one table: a byte as two digits (upper or
// lower case), and a number as a fixed count of digits, its leading zeros kept and its higher
// digits dropped.
TEST(HexDigits, WriteBytesAndNumbersWithLeadingZerosKept)
{
    const struct {
        std::uint8_t byte;
        const char* upper;
        const char* lower;
    } bytes[] = {
        {0x0A, "0A", "0a"}, {0x00, "00", "00"}, {0xFF, "FF", "ff"}, {0x7B, "7B", "7b"}, {0xC1, "C1", "c1"},
    };
    for (const auto& c : bytes) {
        char text[3] = {'x', 'x', 'x'};
        EXPECT_EQ(putHexPair(text, c.byte), text + 2);
        EXPECT_EQ(std::string(text, 3), std::string(c.upper) + "x");
        std::string appended = "0x";
        appendHexPair(appended, c.byte);
        EXPECT_EQ(appended, std::string("0x") + c.upper);
        const auto digits = hex2(c.byte);
        EXPECT_EQ(std::string(digits.data(), digits.size()), c.lower);
    }
    const struct {
        std::uint32_t value;
        int digits;
        const char* text;
    } numbers[] = {{0x7E8, 3, "7E8"}, {0x7, 3, "007"}, {0x18DAF110, 8, "18DAF110"}, {0x12345, 2, "45"},
                   {0, 1, "0"}, {0xABC, 0, ""}};
    for (const auto& c : numbers) {
        char text[9] = {};
        EXPECT_EQ(std::string(text, putHexDigits(text, c.value, c.digits)), c.text) << c.value;
        std::string appended;
        appendHexDigits(appended, c.value, c.digits);
        EXPECT_EQ(appended, c.text) << c.value;
    }
    EXPECT_EQ(hexDigitOf(0x1C), 'C');
    EXPECT_EQ(lowerHexDigitOf(0x1C), 'c');
}

} // namespace
} // namespace quillon
