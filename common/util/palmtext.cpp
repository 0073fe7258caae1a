/*
 * Converts byte by byte: 0x80 to 0x9F go through a table of code points, and other bytes are their
 * own code point, which is then encoded as UTF-8.
 */
#include "common/util/palmtext.h"

#include <array>
#include <cstdint>

namespace quillon {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The characters of bytes 0x80 to 0x9F.
constexpr std::array<char32_t, 32> kHighSigns = {
    0x20AC, kReplacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x2666, 0x017D, 0x2665,       // 88-8F
    0x2660, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,       // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178, // 98-9F
};

// Three bytes are the longest form needed, since the table holds nothing above U+FFFD: 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string palmToUtf8(std::string_view text)
{
    std::string out;
    // Only a lower bound, as a byte from 0x80 up grows to two or three.
    out.reserve(text.size());
    for (const char byte : text) {
        const auto b = static_cast<std::uint8_t>(byte);
        if (b >= 0x80 && b < 0xA0)
            appendUtf8(out, kHighSigns[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

} // namespace quillon
