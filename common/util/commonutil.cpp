#include "common/util/commonutil.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/obd/palmerrmsg.h"
#include "common/util/decimal.h"
#include "common/util/textbuilder.h"

namespace quillon {

namespace {

constexpr const char* kModule = "common/util/commonutil";

// Capacity of a fixed-point text and the most fraction digits it is written with.
constexpr std::uint32_t kFixedTextSize = 16;
constexpr std::uint8_t kMaxDecimals = 10;

std::int64_t powerOfTen(unsigned exponent)
{
    return static_cast<std::int64_t>(decimal_detail::kPowersOfTen[exponent]);
}

std::int64_t magnitude(std::int64_t n)
{
    return n < 0 ? -n : n;
}

// The text of a value whose rounded form is too long for the fixed-point text with its
// terminating zero (only values near the 32-bit limits with many decimals are): the builder
// writes the whole pieces that fit, as its contract says.
void formatThroughBuilder(char* text, bool negative, std::uint32_t whole, std::int64_t remainder,
                          std::int64_t d, std::uint8_t decimals)
{
    TextBuilder os(text, kFixedTextSize);
    if (negative) {
        os.putChar('-');
    }
    os.appendULong(whole);
    if (decimals > 0) {
        os.putChar('.');
        char frac[kMaxDecimals + 1];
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

// formatFixed after its checks. divisor and step are integers or std::integral_constant, so
// that the common case, thousandths, is divided by constants, which the compiler turns into
// multiplications.
template <typename Divisor, typename Step>
void formatRounded(std::int32_t value, char* text, Divisor divisor, Step step, std::uint8_t decimals)
{
    // 64-bit arithmetic throughout, so that rounding the largest values up and taking the
    // magnitude of the smallest cannot overflow.
    std::int64_t v = value;
    const std::int64_t d = divisor;
    const std::int64_t s = step;
    if (s > 1) {
        const std::int64_t r = magnitude(v % s);
        std::int64_t q = v / s;
        if (r >= s / 2) {
            q += v >= 0 ? 1 : -1;
        }
        v = q * s;
    }
    const bool negative = v < 0;
    const auto whole = static_cast<std::uint32_t>(magnitude(v / d));
    // The fraction digits by long division of the remainder: exactly |v mod d| / step with
    // leading zeros for a power-of-ten divisor, and exact trailing zeros past its digits.
    std::int64_t remainder = magnitude(v % d);
    const std::size_t length =
        (negative ? 1 : 0) + decimal_detail::digitCount(whole) + (decimals > 0 ? 1 + decimals : 0);
    if (length >= kFixedTextSize) {
        formatThroughBuilder(text, negative, whole, remainder, d, decimals);
        return;
    }
    char* at = text;
    if (negative) {
        *at++ = '-';
    }
    at = putDecimal(at, whole);
    if (decimals > 0) {
        *at++ = '.';
        for (std::uint8_t i = 0; i < decimals; ++i) {
            remainder *= 10;
            *at++ = static_cast<char>('0' + remainder / d);
            remainder %= d;
        }
    }
    *at = '\0';
}

template <std::int64_t N>
using Constant = std::integral_constant<std::int64_t, N>;

} // namespace

char* formatFixed(std::int32_t value, char* text, std::int32_t divisor, std::uint8_t decimals)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (divisor < 1) {
        reportError(kModule, __LINE__, "Fixed-point divisor out of range");
        text[0] = '\0';
        return text;
    }
    if (decimals > kMaxDecimals) {
        reportError(kModule, __LINE__, "Fixed-point decimals out of range");
        decimals = kMaxDecimals;
    }
    // The step that the value is rounded to: divisor / 10^decimals, 1 when there are more
    // decimals than that.
    if (divisor == 1000) {
        if (decimals <= 3)
            putThousandths(value, text, decimals);
        else
            formatRounded(value, text, Constant<1000>{}, Constant<1>{}, decimals);
        return text;
    }
    const std::int64_t d = divisor;
    const std::int64_t scaleOfDecimals = powerOfTen(decimals);
    formatRounded(value, text, d, d >= scaleOfDecimals ? d / scaleOfDecimals : 1, decimals);
    return text;
}

char* formatDecimal(double x, char* text, std::uint8_t decimals)
{
    if (decimals > 4 || text == nullptr) {
        return nullptr;
    }
    const auto e = static_cast<std::int32_t>(powerOfTen(decimals + 1U));
    return formatFixed(truncateToInt32(static_cast<double>(e) * x), text, e, decimals);
}

char hexDigit(int n)
{
    if (n >= 0 && n <= 9) {
        return static_cast<char>('0' + n);
    }
    if (n >= 10 && n <= 15) {
        return static_cast<char>('A' + (n - 10));
    }
    reportError(kModule, __LINE__, "BCD to convert out of range");
    return '\0';
}

std::int32_t toFahrenheit(std::int32_t milliCelsius)
{
    // Computed wide and brought back to 32 bits the way 32-bit arithmetic wraps.
    const std::int64_t f = static_cast<std::int64_t>(milliCelsius / 10) * 18 + 32000;
    return static_cast<std::int32_t>(f);
}

std::int32_t absValue(std::int32_t m)
{
    return m < 0 ? static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(m)) : m;
}

std::int32_t intPower(std::int32_t base, std::int32_t exponent)
{
    std::uint32_t result = 1;
    std::uint32_t square = static_cast<std::uint32_t>(base);
    std::uint32_t bits = exponent < 0 ? 0U - static_cast<std::uint32_t>(exponent)
                                      : static_cast<std::uint32_t>(exponent);
    while (bits != 0) {
        if ((bits & 1U) != 0) {
            result *= square;
        }
        bits >>= 1;
        if (bits != 0) {
            square *= square;
        }
    }
    const auto power = static_cast<std::int32_t>(result);
    if (exponent >= 0) {
        return power;
    }
    if (power == 0) {
        reportError(kModule, __LINE__, "Power of zero to divide by");
        return 0;
    }
    // 1 / -1 is the only quotient that overflow could touch, and it is exact.
    return 1 / power;
}

} // namespace quillon
