// formatFixed and formatDecimal on arguments within their contracts, each input a sequence
// of calls. formatFixed gets a power-of-ten divisor and at most as many decimals as it has
// zeros, and its text is compared with a model that rounds the value to those decimals, half
// away from zero, in 64-bit integers. formatDecimal gets any double and 0 to 7 decimals: above
// 4 it must write nothing; otherwise its text has exactly that many decimals and, where the
// value fits the formatter, lies within the rounding of one extra digit of the value.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/util/commonutil.h"
#include "fuzz/bytereader.h"
#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "fuzz/textshape.h"

namespace quillon::fuzz {

namespace {

constexpr std::size_t kTextSize = 16;
constexpr char kUnwritten = '\x7F';

std::int64_t powerOfTen(unsigned exponent)
{
    std::int64_t p = 1;
    while (exponent-- > 0)
        p *= 10;
    return p;
}

// value / 10^zeros rounded to `decimals` places, half away from zero, as text.
std::string expectedFixed(std::int32_t value, unsigned zeros, unsigned decimals)
{
    const std::int64_t step = powerOfTen(zeros - decimals);
    const std::int64_t v = value;
    std::int64_t q = v / step;
    const std::int64_t r = v % step < 0 ? -(v % step) : v % step;
    if (step > 1 && 2 * r >= step)
        q += v < 0 ? -1 : 1;
    const std::int64_t magnitude = q < 0 ? -q : q;
    const std::int64_t unit = powerOfTen(decimals);
    std::string text = q < 0 ? "-" : "";
    text += std::to_string(magnitude / unit);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % unit);
        text += '.';
        text.append(decimals - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

// The text in a 16-character buffer, which must end within it.
std::string_view writtenText(const char* text)
{
    const void* end = std::memchr(text, '\0', kTextSize);
    require(end != nullptr, "the text ends within 16 characters");
    return {text, static_cast<std::size_t>(static_cast<const char*>(end) - text)};
}

void checkFixed(std::int32_t value, unsigned zeros, unsigned decimals)
{
    char text[kTextSize];
    std::memset(text, kUnwritten, sizeof text);
    const auto divisor = static_cast<std::int32_t>(powerOfTen(zeros));
    require(formatFixed(value, text, divisor, static_cast<std::uint8_t>(decimals)) == text,
            "formatFixed returns its text");
    const std::string_view written = writtenText(text);
    const std::string expected = expectedFixed(value, zeros, decimals);
    require(written == expected, "formatFixed rounds half away from zero", [&] {
        return std::to_string(value) + "/" + std::to_string(divisor) + " to " + std::to_string(decimals) +
               " decimals gave " + std::string(written) + ", not " + expected;
    });
}

void checkDecimal(double x, unsigned decimals)
{
    char text[kTextSize];
    std::memset(text, kUnwritten, sizeof text);
    char* result = formatDecimal(x, text, static_cast<std::uint8_t>(decimals));
    if (decimals > 4) {
        require(result == nullptr, "formatDecimal refuses more than 4 decimals");
        for (char c : text)
            require(c == kUnwritten, "a refused formatDecimal writes nothing");
        return;
    }
    require(result == text, "formatDecimal returns its text");
    const std::string_view written = writtenText(text);
    require(isDecimalText(written) && fractionDigits(written) == decimals, "formatDecimal writes its decimals",
            [&] { return std::string(written); });
    const double extra = std::pow(10.0, decimals + 1);
    // Beyond the 32-bit range of the formatter the value is held at its limit; NaN gives 0.
    if (!std::isfinite(x) || std::fabs(x * extra) >= 2147483647.0)
        return;
    const double shown = std::strtod(std::string(written).c_str(), nullptr);
    const double tolerance = 0.6 * std::pow(10.0, -static_cast<double>(decimals)) + std::fabs(x) * 1e-12;
    require(std::fabs(shown - x) <= tolerance, "formatDecimal shows the value", [&] {
        return std::string(written) + " for " + std::to_string(x);
    });
}

} // namespace

int formatNumbers(const std::uint8_t* data, std::size_t size)
{
    ByteReader input(data, size);
    while (!input.empty()) {
        const std::uint8_t choice = input.u8();
        if ((choice & 0x80) == 0) {
            const unsigned zeros = choice % 10; // 10^0 to 10^9 fit 32 bits
            const unsigned decimals = input.u8() % (zeros + 1);
            checkFixed(input.i32(), zeros, decimals);
        } else {
            checkDecimal(input.f64(), choice % 8);
        }
    }
    return 0;
}

} // namespace quillon::fuzz
