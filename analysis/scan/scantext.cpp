#include "analysis/scan/scantext.h"

#include "common/util/hexdigits.h"

namespace quillon::analysis {

std::string hexDigits(std::uint64_t value, int digits)
{
    std::string text;
    appendHexDigits(text, value, digits);
    return text;
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string text = "0x";
    for (std::size_t i = 0; i < count; ++i)
        text += hexDigits(bytes[i], 2);
    return text;
}

std::string printableText(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == 0)
            continue;
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace quillon::analysis
