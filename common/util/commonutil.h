#pragma once

#include <array>
#include <cstdint>

namespace quillon {

// Fixed-point value with divisor units per whole, written with exactly `decimals` fraction
// digits, rounded half away from zero, never "-0". text must hold 16 characters.
char* formatFixed(std::int32_t value, char* text, std::int32_t divisor, std::uint8_t decimals);

// x rounded on one extra digit and written with `decimals` fraction digits; nullptr, writing
// nothing, when decimals is above 4.
char* formatDecimal(double x, char* text, std::uint8_t decimals);

// '0'-'9', 'A'-'F' for 0 to 15; any other value is reported and gives the zero character.
char hexDigit(int n);

// Thousandths of a degree Celsius to thousandths of a degree Fahrenheit, in 32-bit integers.
std::int32_t toFahrenheit(std::int32_t milliCelsius);

std::int32_t absValue(std::int32_t m);
std::int32_t intPower(std::int32_t base, std::int32_t exponent);

// A byte as two lowercase hexadecimal digits, leading zero kept (0x0A gives "0a").
constexpr std::array<char, 2> hex2(std::uint8_t byte) noexcept
{
    constexpr const char* digits = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

} // namespace quillon
