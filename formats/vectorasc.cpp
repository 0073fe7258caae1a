#include "formats/vectorasc.h"

#include "common/util/hexdigits.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace quillon {

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// Whole seconds and microseconds as a struct timeval holds them: the microseconds from 0 to
// 999999, the seconds rounded down, also before the epoch.
struct SplitTime {
    std::int64_t seconds;
    std::int64_t microseconds;
};

SplitTime split(std::int64_t microseconds) noexcept
{
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    std::int64_t rest = microseconds % kMicrosecondsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kMicrosecondsPerSecond;
    }
    return {seconds, rest};
}

// Right-aligns text in width characters (wider text is written whole).
char* putPadded(char* at, std::string_view text, std::size_t width) noexcept
{
    for (std::size_t i = text.size(); i < width; ++i)
        *at++ = ' ';
    for (char c : text)
        *at++ = c;
    return at;
}

char* putHex(char* at, std::uint32_t value, bool leadingZeros, int digits) noexcept
{
    bool started = leadingZeros;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        const std::uint32_t digit = (value >> shift) & 0x0F;
        started = started || digit != 0 || shift == 0;
        if (started)
            *at++ = hexDigitOf(digit);
    }
    return at;
}

} // namespace

std::string ascBannerDate(std::int64_t seconds)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr)
        return "???";
    std::array<char, 64> text;
    const int length = std::snprintf(text.data(), text.size(), "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                                     kDays[local.tm_wday % 7], kMonths[local.tm_mon % 12], local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec, 1900 + local.tm_year);
    return std::string(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

void VectorAscWriter::begin(OutputFile& out, std::int64_t earliestMicroseconds)
{
    startMicroseconds_ = earliestMicroseconds;
    out.write("date ");
    out.write(ascBannerDate(split(earliestMicroseconds).seconds));
    out.write("\nbase hex  timestamps absolute\nno internal events logged\n");
}

void VectorAscWriter::frame(OutputFile& out, const CanFrame& frame, std::int64_t microseconds)
{
    const SplitTime time = split(microseconds - startMicroseconds_);
    std::array<char, 128> line;
    char* at = line.data();
    std::array<char, 24> number;
    // The seconds in at least four places, the microseconds in six.
    char* end = std::to_chars(number.data(), number.data() + number.size(), time.seconds).ptr;
    at = putPadded(at, std::string_view(number.data(), static_cast<std::size_t>(end - number.data())), 4);
    *at++ = '.';
    for (int digit = 5, rest = static_cast<int>(time.microseconds); digit >= 0; --digit, rest /= 10)
        at[digit] = static_cast<char>('0' + rest % 10);
    at += 6;
    // Channel 1, left-aligned in two places; the identifier with its kind mark ("x" for 29
    // bits, a blank for 11), left-aligned in fifteen.
    for (char c : std::string_view(" 1  "))
        *at++ = c;
    char* const idStart = at;
    at = putHex(at, frame.id, false, 8);
    *at++ = frame.extended ? 'x' : ' ';
    while (at < idStart + 15)
        *at++ = ' ';
    for (char c : std::string_view(frame.sent ? " Tx   d " : " Rx   d "))
        *at++ = c;
    *at++ = static_cast<char>('0' + frame.length);
    for (std::size_t i = 0; i < frame.length; ++i) {
        *at++ = ' ';
        at = putHex(at, frame.data[i], true, 2);
    }
    *at++ = '\n';
    out.write(line.data(), static_cast<std::size_t>(at - line.data()));
}

} // namespace quillon
