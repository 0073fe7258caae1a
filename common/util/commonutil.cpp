#include "common/util/commonutil.h"

#include <cmath>
#include <cstring>

#include "common/obd/palmerrmsg.h"
#include "common/util/textbuilder.h"

namespace quillon {

namespace {

constexpr const char* kModule = "common/util/commonutil";

// Capacity of a fixed-point text and the most fraction digits it is written with.
constexpr std::uint32_t kFixedTextSize = 16;
constexpr std::uint8_t kMaxDecimals = 10;

std::int64_t powerOfTen(unsigned exponent)
{
    std::int64_t p = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        p *= 10;
    }
    return p;
}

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

    // 64-bit arithmetic throughout, so that rounding the largest values up and taking the
    // magnitude of the smallest cannot overflow.
    std::int64_t v = value;
    const std::int64_t d = divisor;
    const std::int64_t scaleOfDecimals = powerOfTen(decimals);
    const std::int64_t step = d >= scaleOfDecimals ? d / scaleOfDecimals : 1;
    if (step > 1) {
        const std::int64_t r = v % step < 0 ? -(v % step) : v % step;
        std::int64_t q = v / step;
        if (r >= step / 2) {
            q += v >= 0 ? 1 : -1;
        }
        v = q * step;
    }

    TextBuilder os(text, kFixedTextSize);
    if (v < 0) {
        os.putChar('-');
    }
    const std::int64_t whole = v / d < 0 ? -(v / d) : v / d;
    os.appendULong(static_cast<std::uint32_t>(whole));
    if (decimals > 0) {
        os.putChar('.');
        // The fraction digits by long division of the remainder: exactly |v mod d| / step with
        // leading zeros for a power-of-ten divisor, and exact trailing zeros past its digits.
        char frac[kMaxDecimals + 1];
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

std::int32_t truncateToInt32(double x)
{
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 2147483647.0) {
        return 2147483647;
    }
    if (x <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<std::int32_t>(x);
}

} // namespace quillon
