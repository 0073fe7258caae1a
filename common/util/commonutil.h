#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/util/decimal.h"

namespace quillon {

// Fixed-point value with divisor units per whole (a power of ten), written with exactly
// `decimals` fraction digits, rounded half away from zero, never "-0". text must hold 16
// characters. More decimals than divisor has zeros give exact trailing zeros; decimals above 10
// are reported and taken as 10; a divisor below 1 is reported and gives an empty text.
char* formatFixed(std::int32_t value, char* text, std::int32_t divisor, std::uint8_t decimals);

namespace fixed_detail {

// putThousandths for a number of decimals known when compiled: the magnitude is rounded to a
// whole number of steps in 32-bit arithmetic (half a step added, then divided, which rounds
// half away from zero), and the fraction digits come from the table of digit pairs.
template <unsigned decimals>
char* putThousandths(std::int32_t value, char* text) noexcept
{
    constexpr std::uint32_t kSteps[4] = {1000, 100, 10, 1};
    constexpr std::uint32_t kStep = kSteps[decimals];
    constexpr std::uint32_t kStepsPerWhole = 1000 / kStep;
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint32_t absolute = value < 0 ? 0U - bits : bits;
    const std::uint32_t steps = (absolute + kStep / 2) / kStep; // at most 2^31 + 500
    char* at = text;
    if (value < 0 && steps != 0)
        *at++ = '-';
    at = putDecimal(at, steps / kStepsPerWhole);
    if constexpr (decimals > 0) {
        const std::uint32_t fraction = steps % kStepsPerWhole;
        const char* const pairs = decimal_detail::kDigitPairs.data();
        *at++ = '.';
        if constexpr (decimals == 1) {
            *at++ = static_cast<char>('0' + fraction);
        } else if constexpr (decimals == 2) {
            std::memcpy(at, pairs + 2 * fraction, 2);
            at += 2;
        } else {
            *at++ = static_cast<char>('0' + fraction / 100);
            std::memcpy(at, pairs + 2 * (fraction % 100), 2);
            at += 2;
        }
    }
    *at = '\0';
    return at;
}

} // namespace fixed_detail

// formatFixed(value, text, 1000, decimals) for at most three decimals, without its checks: the
// text of every PID value. Gives the end of the text, where its terminating zero is; the
// longest, "-2147483.648", takes 13 characters with the zero. decimals above 3 are taken as 3.
inline char* putThousandths(std::int32_t value, char* text, std::uint8_t decimals) noexcept
{
    switch (decimals) {
    case 0:
        return fixed_detail::putThousandths<0>(value, text);
    case 1:
        return fixed_detail::putThousandths<1>(value, text);
    case 2:
        return fixed_detail::putThousandths<2>(value, text);
    default:
        return fixed_detail::putThousandths<3>(value, text);
    }
}

// x rounded on one extra digit and written with `decimals` fraction digits; nullptr, writing
// nothing, when decimals is above 4.
char* formatDecimal(double x, char* text, std::uint8_t decimals);

// '0'-'9', 'A'-'F' for 0 to 15; any other value is reported and gives the zero character.
char hexDigit(int n);

// Thousandths of a degree Celsius to thousandths of a degree Fahrenheit, in 32-bit integers.
std::int32_t toFahrenheit(std::int32_t milliCelsius);

// -m for negative m, else m; the smallest 32-bit number, which has no positive counterpart,
// comes back unchanged.
std::int32_t absValue(std::int32_t m);

// base to the power |exponent| by square-and-multiply, wrapping at 32 bits; for a negative
// exponent 1 divided by that power in integer division (a power of 0 is reported and gives 0).
std::int32_t intPower(std::int32_t base, std::int32_t exponent);

// x truncated toward zero to a 32-bit number; values beyond the range give the nearest limit,
// NaN gives 0. Inline, as every scaled PID value takes it.
inline std::int32_t truncateToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

} // namespace quillon
