// Samples of the two run types: a dyno pull (engine speed) and an acceleration run (speed).

#include <algorithm>
#include <cstdint>

#include "tests/samples/samples.h"

namespace quillon::samples {

namespace {

using namespace testsupport;

constexpr std::uint16_t kTicksPerSecond = 100;
constexpr std::uint32_t kFirstTick = 482190;

// A pull in third gear from 2000 to 6800 RPM: the engine gains speed quickly at first and
// more slowly near the limit; one sample every 80 to 120 ms.
Bytes dynoPull()
{
    PdbBuilder builder;
    builder.name("Dyno pull 3rd gear").type(1).creationDate(0xC5A1B2C3).modificationDate(0xC5A1B2F0);
    builder.appInfo(runAppInfoBlock({"Demo Coupe 2.0", "Dyno pull", "3rd", "Ambient 21 C 1013 hPa",
                                     "Synthetic sample made by quillon-make-samples"},
                                    kTicksPerSecond));
    std::uint32_t ticks = kFirstTick;
    std::uint32_t rpm = 2000;
    for (int k = 0; rpm < 6800; ++k) {
        builder.addRecord(powerTorqueRecord(static_cast<std::uint16_t>(rpm), ticks));
        ticks += 8 + static_cast<std::uint32_t>(k % 5);
        rpm += 40 + (6800 - rpm) / 25;
    }
    return builder.build();
}

// A standing start to 120 km/h through three gear changes, one sample every 100 ms.
Bytes accelerationRun()
{
    PdbBuilder builder;
    builder.name("Acceleration 0-120").type(4).creationDate(0xC5A1C000).modificationDate(0xC5A1C0A0);
    builder.appInfo(runAppInfoBlock({"Demo Coupe 2.0", "Acceleration run", "0-120", "Dry level road",
                                     "Synthetic sample made by quillon-make-samples"},
                                    kTicksPerSecond));
    std::uint32_t ticks = kFirstTick;
    std::uint32_t speed = 0; // tenths of km/h
    for (int k = 0; speed < 1200; ++k) {
        builder.addRecord(accelerationRecord(static_cast<std::uint8_t>(speed / 10), ticks));
        ticks += 10;
        const bool shifting = k == 22 || k == 23 || k == 48 || k == 49 || k == 80;
        speed += shifting ? 2 : 60 - std::min<std::uint32_t>(speed / 25, 45);
    }
    return builder.build();
}

const bool dynoRegistered = registerSample("dyno-pull.pdb", dynoPull);
const bool accelRegistered = registerSample("acceleration-run.pdb", accelerationRun);

} // namespace

} // namespace quillon::samples
