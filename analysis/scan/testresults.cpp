#include "analysis/scan/testresults.h"

#include <array>
#include <charconv>
#include <cstring>

#include "common/obd/mode6.h"
#include "common/obd/obdrecords.h"
#include "common/util/hexdigits.h"

namespace quillon::analysis {

namespace {

std::string hexId(std::string_view prefix, std::uint8_t id)
{
    std::string text(prefix);
    text += " 0x";
    appendHexPair(text, id);
    return text;
}

// How the ids of a run of monitor ids are numbered after the run's name.
enum class Numbering {
    none,
    bank,         // one id per bank, from bank 1
    bankSensor,   // four sensors per bank, from bank 1 sensor 1
    cylinder,     // one id per cylinder, from cylinder 1
};

struct MonitorRun {
    std::uint8_t first;
    std::uint8_t last;
    std::string_view name;
    Numbering numbering;
};

constexpr MonitorRun kMonitorRuns[] = {
    {0x01, 0x10, "oxygen sensor", Numbering::bankSensor},
    {0x21, 0x24, "catalyst", Numbering::bank},
    {0x31, 0x34, "EGR", Numbering::bank},
    {0x35, 0x38, "variable valve timing", Numbering::bank},
    {0x39, 0x39, "evaporative system, leak of 0.150 inch or cap off", Numbering::none},
    {0x3A, 0x3A, "evaporative system, leak of 0.090 inch", Numbering::none},
    {0x3B, 0x3B, "evaporative system, leak of 0.040 inch", Numbering::none},
    {0x3C, 0x3C, "evaporative system, leak of 0.020 inch", Numbering::none},
    {0x3D, 0x3D, "evaporative purge flow", Numbering::none},
    {0x41, 0x50, "oxygen sensor heater", Numbering::bankSensor},
    {0x61, 0x64, "heated catalyst", Numbering::bank},
    {0x71, 0x74, "secondary air", Numbering::bank},
    {0x81, 0x84, "fuel system", Numbering::bank},
    {0x85, 0x88, "boost pressure control", Numbering::bank},
    {0x90, 0x91, "NOx adsorber", Numbering::bank},
    {0x98, 0x99, "NOx catalyst", Numbering::bank},
    {0xA1, 0xA1, "misfire, all cylinders", Numbering::none},
    {0xA2, 0xAD, "misfire", Numbering::cylinder},
    {0xB0, 0xB1, "particulate filter", Numbering::bank},
};

// The test ids of the oxygen-sensor tests, 0x01 upwards.
constexpr std::array<std::string_view, 10> kTestNames = {
    "rich to lean threshold voltage",
    "lean to rich threshold voltage",
    "low voltage for switch time",
    "high voltage for switch time",
    "rich to lean switch time",
    "lean to rich switch time",
    "minimum sensor voltage",
    "maximum sensor voltage",
    "time between transitions",
    "sensor period",
};

} // namespace

std::string monitorIdName(std::uint8_t mid)
{
    for (const MonitorRun& run : kMonitorRuns) {
        if (mid < run.first || mid > run.last)
            continue;
        const int n = mid - run.first;
        std::string name(run.name);
        switch (run.numbering) {
        case Numbering::none:
            break;
        case Numbering::bank:
            name += ", bank " + std::to_string(n + 1);
            break;
        case Numbering::bankSensor:
            name += ", bank " + std::to_string(n / 4 + 1) + " sensor " + std::to_string(n % 4 + 1);
            break;
        case Numbering::cylinder:
            name += ", cylinder " + std::to_string(n + 1);
            break;
        }
        return name;
    }
    return hexId("MID", mid);
}

std::string testIdName(std::uint8_t tid)
{
    if (tid >= 1 && tid <= kTestNames.size())
        return std::string(kTestNames[tid - 1u]);
    return hexId("TID", tid);
}

std::string_view verdictName(TestVerdict verdict) noexcept
{
    switch (verdict) {
    case TestVerdict::pass:
        return "pass";
    case TestVerdict::fail:
        return "fail";
    case TestVerdict::noResult:
        return "no-result";
    }
    return "no-result";
}

std::optional<double> resultNumber(std::string_view text) noexcept
{
    if (text == "true")
        return 1.0;
    if (text == "false")
        return 0.0;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || at != end)
        return std::nullopt;
    return value;
}

TestVerdict judgeMonitorResult(const MonitorRecord& record)
{
    const auto textOf = [](const char(&field)[12]) {
        return std::string_view(field, strnlen(field, sizeof field));
    };
    const std::string_view value = textOf(record.valueMetric);
    const std::string_view min = textOf(record.minMetric);
    const std::string_view max = textOf(record.maxMetric);

    char zeroText[kMode6ValueTextSize] = {};
    char metricUnit[kMode6UnitTextSize] = {};
    char englishText[kMode6ValueTextSize] = {};
    char englishUnit[kMode6UnitTextSize] = {};
    constexpr std::uint8_t rawZero[2] = {0, 0};
    if (formatMode6Value(record.unitScaling, zeroText, metricUnit, englishText, englishUnit, rawZero) &&
        value == zeroText && min == zeroText && max == zeroText)
        return TestVerdict::noResult;

    const std::optional<double> v = resultNumber(value);
    const std::optional<double> lo = resultNumber(min);
    const std::optional<double> hi = resultNumber(max);
    if (!v || !lo || !hi)
        return TestVerdict::noResult;
    return *lo <= *v && *v <= *hi ? TestVerdict::pass : TestVerdict::fail;
}

} // namespace quillon::analysis
