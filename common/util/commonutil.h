#pragma once

#include <array>
#include <cstdint>

namespace quillon {

// Fixed-point value with divisor units per whole (a power of ten), written with exactly
// `decimals` fraction digits, rounded half away from zero, never "-0". text must hold 16
// characters. More decimals than divisor has zeros give exact trailing zeros; decimals above 10
// are reported and taken as 10; a divisor below 1 is reported and gives an empty text.
char* formatFixed(std::int32_t value, char* text, std::int32_t divisor, std::uint8_t decimals);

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
// NaN gives 0.
std::int32_t truncateToInt32(double x);

// A byte as two lowercase hexadecimal digits, leading zero kept (0x0A gives "0a").
constexpr std::array<char, 2> hex2(std::uint8_t byte) noexcept
{
    constexpr const char* digits = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

} // namespace quillon
