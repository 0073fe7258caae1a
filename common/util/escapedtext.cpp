/*
 * Builds a displayable copy of a text in one pass: printable ASCII is copied directly, a byte from
 * 0x80 up brings its whole character along when utf8Length accepts one there, and what remains is
 * escaped one byte at a time.
 */
#include "common/util/escapedtext.h"

#include <cstddef>

namespace quillon {

namespace {

// Always three digits, so that a digit following in the text cannot be read as part of the escape:
// 0x1B gives \033.
void appendOctal(std::string& out, unsigned char byte)
{
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6) & 7));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

// at must be below text.size(), as the lead byte is read unchecked.
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 pass U+10FFFF,
    // so they keep length 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

std::string escapedText(std::string_view text, bool keepLineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte >= 0x20 && byte < 0x7F) || (keepLineBreaks && byte == '\n')) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        // A C1 control (U+0080 to U+009F) is valid UTF-8 but acts on a terminal as ESC does
        // (U+009B starts a control sequence): it is escaped byte by byte like one.
        const bool c1Control = byte == 0xC2 && at + 1 < text.size() &&
                               static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (byte >= 0x80 && !c1Control) {
            if (const std::size_t length = utf8Length(text, at); length > 0) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
        }
        switch (byte) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: appendOctal(out, byte); break;
        }
        // Only one byte is consumed, and the next is judged afresh: C2 9B comes out as \302\233.
        ++at;
    }
    return out;
}

} // namespace quillon
