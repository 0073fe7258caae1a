#pragma once

// Hexadecimal digits, all written from one table: a digit, a byte as two digits, a number as a
// fixed count of digits. Uppercase unless said otherwise, as the handheld and the CAN logs
// write them; the few lowercase texts (a digest, a temporary file's number) ask for it.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

// The digit of the low four bits of value.
constexpr char hexDigitOf(unsigned value) noexcept
{
    return kHexDigits[value & 0x0F];
}
constexpr char lowerHexDigitOf(unsigned value) noexcept
{
    return kLowerHexDigits[value & 0x0F];
}

// The two uppercase digits of every byte, so that a byte is written in one move.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte)
        pairs[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    return pairs;
}();

// A byte as two lowercase digits, leading zero kept (0x0A gives "0a").
constexpr std::array<char, 2> hex2(std::uint8_t byte) noexcept
{
    return {kLowerHexDigits[byte >> 4], kLowerHexDigits[byte & 0x0F]};
}

// Writes byte at `at` as two uppercase digits; gives the end.
inline char* putHexPair(char* at, std::uint8_t byte) noexcept
{
    std::memcpy(at, kHexPairs[byte].data(), 2);
    return at + 2;
}

// Writes the last `digits` digits of value at `at`, leading zeros kept; gives the end.
inline char* putHexDigits(char* at, std::uint32_t value, int digits) noexcept
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *at++ = hexDigitOf(value >> shift);
    return at;
}

// Appends byte to text as two uppercase digits.
inline void appendHexPair(std::string& text, std::uint8_t byte)
{
    text.append(kHexPairs[byte].data(), 2);
}

// Appends the last `digits` digits of value to text, leading zeros kept.
inline void appendHexDigits(std::string& text, std::uint64_t value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += hexDigitOf(static_cast<unsigned>(value >> shift));
}

} // namespace quillon
