#include "fuzz/textshape.h"

namespace quillon::fuzz {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpperHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F');
}

} // namespace

bool isDecimalText(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()))
        return false;
    bool allZero = true;
    for (std::string_view part : {whole, fraction})
        for (char c : part) {
            if (!isDigit(c))
                return false;
            allZero = allZero && c == '0';
        }
    // No leading zeros in the whole part, and no minus sign before zero.
    if (whole.size() > 1 && whole.front() == '0')
        return false;
    return !(negative && allZero);
}

std::size_t fractionDigits(std::string_view text)
{
    const std::size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

bool isTroubleCodeText(std::string_view text)
{
    if (text.size() != 5)
        return false;
    if (text[0] != 'P' && text[0] != 'C' && text[0] != 'B' && text[0] != 'U')
        return false;
    if (text[1] < '0' || text[1] > '3')
        return false;
    return isUpperHex(text[2]) && isUpperHex(text[3]) && isUpperHex(text[4]);
}

} // namespace quillon::fuzz
