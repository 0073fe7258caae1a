#include "analysis/scan/troublecode.h"

#include "common/util/hexdigits.h"

#include <array>
#include <cstdint>

namespace quillon::analysis {

namespace {

std::optional<int> hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<DtcSystem> systemOfLetter(char letter) noexcept
{
    switch (letter) {
    case 'P':
        return DtcSystem::powertrain;
    case 'C':
        return DtcSystem::chassis;
    case 'B':
        return DtcSystem::body;
    case 'U':
        return DtcSystem::network;
    default:
        return std::nullopt;
    }
}

// Generic or the maker's own, by the system and the first two digits. Powertrain codes keep
// 0 and 2 generic, 1 the maker's, and split 3: 30 to 33 the maker's, 34 to 3F generic. The
// other systems keep 0 generic, 1 and 2 the maker's and 3 free.
DtcOrigin originOf(DtcSystem system, int first, int second) noexcept
{
    if (system == DtcSystem::powertrain) {
        if (first == 1 || (first == 3 && second <= 3))
            return DtcOrigin::manufacturer;
        return DtcOrigin::generic;
    }
    if (first == 0)
        return DtcOrigin::generic;
    return first == 3 ? DtcOrigin::reserved : DtcOrigin::manufacturer;
}

// The groups that the third character of a powertrain code names, for the code ranges
// 0 and 1 (the maker's codes keep the generic grouping), 2 and 3.
constexpr std::array<std::string_view, 16> kPowertrainGroups01 = {
    "fuel and air metering and auxiliary emission controls",
    "fuel and air metering",
    "fuel and air metering (injector circuits)",
    "ignition system or misfire",
    "auxiliary emission controls",
    "vehicle speed, idle control and auxiliary inputs",
    "computer and output circuits",
    "transmission",
    "transmission",
    "transmission",
    "hybrid propulsion",
    "hybrid propulsion",
    "hybrid propulsion",
    "reserved",
    "reserved",
    "reserved",
};
constexpr std::array<std::string_view, 16> kPowertrainGroups2 = {
    "fuel and air metering and auxiliary emission controls",
    "fuel and air metering and auxiliary emission controls",
    "fuel and air metering and auxiliary emission controls",
    "ignition system or misfire",
    "auxiliary emission controls",
    "auxiliary inputs",
    "computer and output circuits",
    "transmission",
    "transmission",
    "fuel and air metering and auxiliary emission controls",
    "fuel and air metering and auxiliary emission controls",
    "reserved",
    "reserved",
    "reserved",
    "reserved",
    "reserved",
};
constexpr std::array<std::string_view, 16> kNetworkGroups = {
    "network electrical",  "network communication", "network communication", "network software",
    "network data",        "reserved",              "reserved",              "reserved",
    "reserved",            "reserved",              "reserved",              "reserved",
    "reserved",            "reserved",              "reserved",              "reserved",
};

std::string groupOf(DtcSystem system, int first, int second)
{
    switch (system) {
    case DtcSystem::powertrain:
        if (first == 2)
            return std::string(kPowertrainGroups2[static_cast<std::size_t>(second)]);
        if (first == 3)
            return second <= 3 ? "maker-defined group " + std::string(1, hexDigitOf(static_cast<unsigned>(second)))
                               : (second == 4 ? "cylinder deactivation" : "reserved");
        return std::string(kPowertrainGroups01[static_cast<std::size_t>(second)]);
    case DtcSystem::network:
        return std::string(kNetworkGroups[static_cast<std::size_t>(second)]);
    case DtcSystem::chassis:
    case DtcSystem::body:
        break;
    }
    // Chassis and body groups carry no common names; the number is all the code says.
    return "group " + std::string(1, hexDigitOf(static_cast<unsigned>(second)));
}

// The meanings of single generic powertrain codes, by the code's four digits read as a decimal
// number (P0420 is 420).
struct CodeMeaning {
    int number;
    std::string_view meaning;
};
constexpr CodeMeaning kCodeMeanings[] = {
    {11, "intake camshaft timing too far advanced, bank 1"},
    {16, "crankshaft and camshaft positions disagree, bank 1"},
    {87, "fuel pressure too low"},
    {88, "fuel pressure too high"},
    {100, "air flow meter circuit"},
    {101, "air flow meter reading out of the expected range"},
    {102, "air flow meter signal too low"},
    {103, "air flow meter signal too high"},
    {106, "manifold pressure reading out of the expected range"},
    {107, "manifold pressure signal too low"},
    {108, "manifold pressure signal too high"},
    {110, "intake air temperature sensor circuit"},
    {112, "intake air temperature signal too low"},
    {113, "intake air temperature signal too high"},
    {115, "coolant temperature sensor circuit"},
    {116, "coolant temperature reading out of the expected range"},
    {117, "coolant temperature signal too low"},
    {118, "coolant temperature signal too high"},
    {120, "throttle position sensor A circuit"},
    {121, "throttle position reading out of the expected range"},
    {122, "throttle position signal too low"},
    {123, "throttle position signal too high"},
    {125, "engine too cold for closed-loop fuel control"},
    {128, "coolant stays below the thermostat's opening temperature"},
    {171, "mixture too lean, bank 1"},
    {172, "mixture too rich, bank 1"},
    {174, "mixture too lean, bank 2"},
    {175, "mixture too rich, bank 2"},
    {230, "fuel pump primary circuit"},
    {299, "boost pressure too low (turbocharger or supercharger)"},
    {300, "misfires in several or changing cylinders"},
    {325, "knock sensor 1 circuit, bank 1"},
    {327, "knock sensor 1 signal too low, bank 1"},
    {328, "knock sensor 1 signal too high, bank 1"},
    {335, "crankshaft position sensor A circuit"},
    {336, "crankshaft position signal out of the expected range"},
    {340, "camshaft position sensor A circuit, bank 1"},
    {400, "exhaust gas recirculation flow"},
    {401, "too little exhaust gas recirculation flow"},
    {402, "too much exhaust gas recirculation flow"},
    {410, "secondary air injection system"},
    {411, "secondary air injection flow not as expected"},
    {420, "catalyst efficiency below the limit, bank 1"},
    {430, "catalyst efficiency below the limit, bank 2"},
    {440, "evaporative emission system"},
    {441, "evaporative purge flow not as expected"},
    {442, "small leak in the evaporative emission system"},
    {443, "evaporative purge valve circuit"},
    {446, "evaporative vent control circuit"},
    {455, "large leak in the evaporative emission system (often the filler cap)"},
    {456, "very small leak in the evaporative emission system"},
    {500, "vehicle speed sensor A"},
    {505, "idle speed control system"},
    {506, "idle speed lower than intended"},
    {507, "idle speed higher than intended"},
    {562, "supply voltage too low"},
    {563, "supply voltage too high"},
    {600, "serial communication link"},
    {601, "control module memory checksum wrong"},
    {606, "control module processor fault"},
    {700, "transmission control module reports a fault"},
    {705, "transmission range sensor circuit"},
    {715, "transmission input speed sensor circuit"},
    {720, "transmission output speed sensor circuit"},
    {740, "torque converter clutch circuit"},
    {750, "shift solenoid A"},
};

// Generic powertrain codes that number a cylinder, a coil or an injector: the meaning is the
// text followed by the code's number less base.
struct NumberedMeaning {
    int from;
    int to;
    int base;
    std::string_view text;
};
constexpr NumberedMeaning kNumberedMeanings[] = {
    {201, 212, 200, "injector circuit, cylinder "},
    {301, 312, 300, "misfire in cylinder "},
    {351, 362, 350, "ignition coil circuit, cylinder "},
};

// The oxygen-sensor codes come in runs of six per sensor, each run in the same order.
struct OxygenSensorRun {
    int first;
    int bank;
    int sensor;
};
constexpr OxygenSensorRun kOxygenSensorRuns[] = {
    {130, 1, 1}, {136, 1, 2}, {142, 1, 3}, {150, 2, 1}, {156, 2, 2}, {162, 2, 3},
};
constexpr std::array<std::string_view, 6> kOxygenSensorFaults = {
    "circuit", "voltage too low", "voltage too high", "slow response", "no activity", "heater circuit",
};

std::string meaningOf(std::string_view digits)
{
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return {};
        number = number * 10 + (c - '0');
    }
    for (const CodeMeaning& entry : kCodeMeanings)
        if (entry.number == number)
            return std::string(entry.meaning);
    for (const NumberedMeaning& entry : kNumberedMeanings)
        if (number >= entry.from && number <= entry.to)
            return std::string(entry.text) + std::to_string(number - entry.base);
    for (const OxygenSensorRun& run : kOxygenSensorRuns)
        if (number >= run.first && number < run.first + static_cast<int>(kOxygenSensorFaults.size()))
            return "oxygen sensor, bank " + std::to_string(run.bank) + " sensor " +
                   std::to_string(run.sensor) + ": " +
                   std::string(kOxygenSensorFaults[static_cast<std::size_t>(number - run.first)]);
    return {};
}

} // namespace

std::string_view systemName(DtcSystem system) noexcept
{
    switch (system) {
    case DtcSystem::powertrain:
        return "powertrain";
    case DtcSystem::chassis:
        return "chassis";
    case DtcSystem::body:
        return "body";
    case DtcSystem::network:
        return "network";
    }
    return "powertrain";
}

std::string_view originName(DtcOrigin origin) noexcept
{
    switch (origin) {
    case DtcOrigin::generic:
        return "generic";
    case DtcOrigin::manufacturer:
        return "manufacturer";
    case DtcOrigin::reserved:
        return "reserved";
    }
    return "generic";
}

std::optional<TroubleCodeInfo> describeTroubleCode(std::string_view code)
{
    if (code.size() != 5)
        return std::nullopt;
    const std::optional<DtcSystem> system = systemOfLetter(code[0]);
    std::array<int, 4> digits{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::optional<int> value = hexValue(code[i + 1]);
        if (!value)
            return std::nullopt;
        digits[i] = *value;
    }
    if (!system || digits[0] > 3)
        return std::nullopt;

    TroubleCodeInfo info;
    info.system = *system;
    info.origin = originOf(*system, digits[0], digits[1]);
    info.group = groupOf(*system, digits[0], digits[1]);
    if (*system == DtcSystem::powertrain && digits[0] == 0)
        info.meaning = meaningOf(code.substr(1));

    std::string description(systemName(info.system));
    description[0] = static_cast<char>(description[0] - 'a' + 'A');
    description += info.origin == DtcOrigin::generic        ? ", generic code"
                   : info.origin == DtcOrigin::manufacturer ? ", maker's own code"
                                                            : ", reserved code";
    description += ", " + info.group;
    if (!info.meaning.empty())
        description += ": " + info.meaning;
    info.description = std::move(description);
    return info;
}

} // namespace quillon::analysis
