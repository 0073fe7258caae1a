#include "report/reportformat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/util/escapedtext.h"

namespace quillon::analysis {

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return "-";
    if (std::fabs(value) >= kLargestShown)
        return std::string(kTooLargeText);
    // Within kLargestShown and with at most kMostDecimals digits after the point, the text
    // is at most 1 + 15 + 1 + 17 characters: the buffer always holds it.
    decimals = std::clamp(decimals, 0, kMostDecimals);
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string(kTooLargeText);
    std::string out(text.data(), result.ptr);
    // A value that rounds to zero is shown without its sign.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

std::string signedText(double value, int decimals)
{
    const std::string text = fixed(value, decimals);
    return text.front() == '-' || text.find_first_not_of("0.") == std::string::npos ? text : "+" + text;
}

std::string powerText(double kw)
{
    return fixed(kw, 1) + " kW (" + fixed(toHp(kw), 1) + " hp)";
}

std::string torqueText(double nm)
{
    return fixed(nm, 1) + " N\u00B7m (" + fixed(toLbFt(nm), 1) + " lb\u00B7ft)";
}

std::string powerWithin(double kw, double halfWidthKw)
{
    return powerText(kw) + " \u00B1 " + fixed(halfWidthKw, 1) + " kW";
}

std::string torqueWithin(double nm, double halfWidthNm)
{
    return torqueText(nm) + " \u00B1 " + fixed(halfWidthNm, 1) + " N\u00B7m";
}

std::string rpmWithin(double rpm, double halfWidthRpm)
{
    return fixed(rpm, 0) + " \u00B1 " + fixed(halfWidthRpm, 0) + " rpm";
}

std::string speedText(double kmh)
{
    return fixed(kmh, 1) + " km/h (" + fixed(toMph(kmh), 1) + " mph)";
}

std::string htmlEscaped(std::string_view raw)
{
    // Control characters and bytes of no UTF-8 character first, as the text report shows them,
    // so that the page is valid UTF-8 whatever a name or title holds.
    const std::string text = escapedText(raw, true);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace quillon::analysis
