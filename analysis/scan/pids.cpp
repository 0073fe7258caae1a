#include "analysis/scan/pids.h"

#include "common/obd/pidinfo.h"
#include "common/util/hexdigits.h"

namespace quillon::analysis {

namespace {

struct PidRow {
    std::uint8_t first;
    std::uint8_t last;
    PidDescription description;
};

// Runs of PIDs that share a description; the units are those the decoder converts to.
constexpr PidRow kPids[] = {
    {0x00, 0x00, {"supported PIDs 01 to 20", "", ""}},
    {0x01, 0x01, {"monitor status since codes cleared", "", ""}},
    {0x02, 0x02, {"code that stored the freeze frame", "", ""}},
    {0x03, 0x03, {"fuel system status", "", ""}},
    {0x04, 0x04, {"calculated engine load", "%", ""}},
    {0x05, 0x05, {"coolant temperature", "°C", "°F"}},
    {0x06, 0x06, {"short-term fuel trim, bank 1", "%", ""}},
    {0x07, 0x07, {"long-term fuel trim, bank 1", "%", ""}},
    {0x08, 0x08, {"short-term fuel trim, bank 2", "%", ""}},
    {0x09, 0x09, {"long-term fuel trim, bank 2", "%", ""}},
    {0x0A, 0x0A, {"fuel pressure", "kPa", "psi"}},
    {0x0B, 0x0B, {"intake manifold pressure", "kPa", "inHg"}},
    {0x0C, 0x0C, {"engine speed", "rpm", ""}},
    {0x0D, 0x0D, {"vehicle speed", "km/h", "mph"}},
    {0x0E, 0x0E, {"timing advance", "°", ""}},
    {0x0F, 0x0F, {"intake air temperature", "°C", "°F"}},
    {0x10, 0x10, {"air flow rate", "g/s", "lb/min"}},
    {0x11, 0x11, {"throttle position", "%", ""}},
    {0x12, 0x12, {"secondary air status", "", ""}},
    {0x13, 0x13, {"oxygen sensors present", "", ""}},
    {0x14, 0x14, {"oxygen sensor voltage, bank 1 sensor 1", "V", ""}},
    {0x15, 0x15, {"oxygen sensor voltage, bank 1 sensor 2", "V", ""}},
    {0x16, 0x16, {"oxygen sensor voltage, bank 1 sensor 3", "V", ""}},
    {0x17, 0x17, {"oxygen sensor voltage, bank 1 sensor 4", "V", ""}},
    {0x18, 0x18, {"oxygen sensor voltage, bank 2 sensor 1", "V", ""}},
    {0x19, 0x19, {"oxygen sensor voltage, bank 2 sensor 2", "V", ""}},
    {0x1A, 0x1A, {"oxygen sensor voltage, bank 2 sensor 3", "V", ""}},
    {0x1B, 0x1B, {"oxygen sensor voltage, bank 2 sensor 4", "V", ""}},
    {0x1C, 0x1C, {"OBD standard of the vehicle", "", ""}},
    {0x1D, 0x1D, {"oxygen sensors present (four banks)", "", ""}},
    {0x1E, 0x1E, {"auxiliary input status", "", ""}},
    {0x1F, 0x1F, {"time since engine start", "s", ""}},
    {0x20, 0x20, {"supported PIDs 21 to 40", "", ""}},
    {0x21, 0x21, {"distance with the lamp on", "km", "miles"}},
    {0x22, 0x22, {"fuel rail pressure against manifold", "kPa", "psi"}},
    {0x23, 0x23, {"fuel rail pressure", "kPa", "psi"}},
    {0x24, 0x27, {"wide-range oxygen sensor voltage, bank 1", "V", ""}},
    {0x28, 0x2B, {"wide-range oxygen sensor voltage, bank 2", "V", ""}},
    {0x2C, 0x2C, {"commanded EGR", "%", ""}},
    {0x2D, 0x2D, {"EGR error", "%", ""}},
    {0x2E, 0x2E, {"commanded evaporative purge", "%", ""}},
    {0x2F, 0x2F, {"fuel tank level", "%", ""}},
    {0x30, 0x30, {"warm-ups since codes cleared", "", ""}},
    {0x31, 0x31, {"distance since codes cleared", "km", "miles"}},
    {0x32, 0x32, {"evaporative system vapour pressure", "Pa", "inH2O"}},
    {0x33, 0x33, {"barometric pressure", "kPa", "inHg"}},
    {0x34, 0x37, {"wide-range oxygen sensor current, bank 1", "mA", ""}},
    {0x38, 0x3B, {"wide-range oxygen sensor current, bank 2", "mA", ""}},
    {0x3C, 0x3C, {"catalyst temperature, bank 1 sensor 1", "°C", "°F"}},
    {0x3D, 0x3D, {"catalyst temperature, bank 2 sensor 1", "°C", "°F"}},
    {0x3E, 0x3E, {"catalyst temperature, bank 1 sensor 2", "°C", "°F"}},
    {0x3F, 0x3F, {"catalyst temperature, bank 2 sensor 2", "°C", "°F"}},
    {0x40, 0x40, {"supported PIDs 41 to 60", "", ""}},
    {0x41, 0x41, {"monitor status this drive cycle", "", ""}},
    {0x42, 0x42, {"control module voltage", "V", ""}},
    {0x43, 0x43, {"absolute load", "%", ""}},
    {0x44, 0x44, {"commanded air-fuel equivalence ratio", "", ""}},
    {0x45, 0x45, {"relative throttle position", "%", ""}},
    {0x46, 0x46, {"ambient air temperature", "°C", "°F"}},
    {0x47, 0x47, {"absolute throttle position B", "%", ""}},
    {0x48, 0x48, {"absolute throttle position C", "%", ""}},
    {0x49, 0x49, {"accelerator pedal position D", "%", ""}},
    {0x4A, 0x4A, {"accelerator pedal position E", "%", ""}},
    {0x4B, 0x4B, {"accelerator pedal position F", "%", ""}},
    {0x4C, 0x4C, {"commanded throttle actuator", "%", ""}},
    {0x4D, 0x4D, {"time run with the lamp on", "min", ""}},
    {0x4E, 0x4E, {"time since codes cleared", "min", ""}},
    {0x60, 0x60, {"supported PIDs 61 to 80", "", ""}},
    {0x80, 0x80, {"supported PIDs 81 to A0", "", ""}},
    {0xA0, 0xA0, {"supported PIDs A1 to C0", "", ""}},
    {0xC0, 0xC0, {"supported PIDs C1 to E0", "", ""}},
    {0xE0, 0xE0, {"supported PIDs E1 to FF", "", ""}},
};

} // namespace

PidDescription describePid(std::uint8_t pid) noexcept
{
    for (const PidRow& row : kPids)
        if (pid >= row.first && pid <= row.last)
            return row.description;
    return {};
}

std::string pidName(std::uint8_t pid)
{
    const PidDescription description = describePid(pid);
    if (!description.name.empty())
        return std::string(description.name);
    std::string text = "PID 0x";
    appendHexPair(text, pid);
    return text;
}

PidValueKind pidValueKind(std::uint8_t pid) noexcept
{
    if (isBitSetPid(pid))
        return PidValueKind::bits;
    if (pid == 0x02)
        return PidValueKind::code;
    if (rawTextBytes(pid) > 0)
        return PidValueKind::rawBytes;
    PidInfo info{};
    info.init(1, pid, 0);
    return info.scale != 0.0 ? PidValueKind::number : PidValueKind::unconverted;
}

} // namespace quillon::analysis
