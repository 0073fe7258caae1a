#pragma once

// Shapes of the texts the formatters and decoders write, for the targets' checks.

#include <cstddef>
#include <string_view>

namespace quillon::fuzz {

// The text of a field of N characters, or nothing when the field holds no terminating zero.
template <std::size_t N>
bool terminatedText(const char (&field)[N], std::string_view& text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (field[i] == '\0') {
            text = std::string_view(field, i);
            return true;
        }
    return false;
}

// "-"? digits ("." digits)?, never a minus before a value that is all zeros.
bool isDecimalText(std::string_view text);
// Digits after the point in a decimal text (0 when it has no point).
std::size_t fractionDigits(std::string_view text);
// A trouble code: P, C, B or U, a digit 0 to 3 and three uppercase hexadecimal digits.
bool isTroubleCodeText(std::string_view text);

} // namespace quillon::fuzz
