// Samples of the two run types, made by driving the demo coupe with the torque curve of its
// 2.0 litre engine: a dyno pull in third gear (engine speed) and a standing start through the
// gears to 200 km/h (speed). The coupe's vehicle file, samples/demo-coupe.json, is made here as
// well, from the same values, so that a report of the samples with it finds the engine again.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analysis/runs/runsetup.h"
#include "tests/samples/samples.h"
#include "tests/support/syntheticruns.h"

namespace quillon::samples {

namespace {

using namespace testsupport;

constexpr std::uint16_t kTicksPerSecond = 100;
constexpr std::uint32_t kFirstTick = 482190;
constexpr std::string_view kMadeBy = "Synthetic sample made by quillon-make-samples";

// The vehicle file: the car as driven on the day of its runs, and that day's air.
nlohmann::ordered_json demoCoupeFile()
{
    return {{"mass", 1320},
            {"tyre", "205/55R16"},
            {"gear", 1.36},
            {"final-drive", 4.06},
            {"drag-area", 0.64},
            {"rolling-resistance", 0.012},
            {"rotating-mass", 45},
            {"drivetrain-loss", 12},
            {"correction", "sae"},
            {"air-temperature", 21},
            {"air-pressure", 1013}};
}

Bytes demoCoupeJson()
{
    const std::string text = demoCoupeFile().dump(2) + "\n";
    return Bytes(text.begin(), text.end());
}

// The setup a report reads from the vehicle file.
analysis::RunSetup demoCoupe()
{
    const std::string text = demoCoupeFile().dump();
    return analysis::resolveSetup(analysis::readSetupOptions(std::string_view(text)));
}

// The 2.0 litre engine's torque at full throttle in standard air, in N·m: 195 at 2000 rpm,
// rising to its peak of 250 at 4600, then falling ever faster, to 239 at 6000, where its power
// peaks at 150 kW, and 193 at 6500.
double ratedTorque(double rpm)
{
    if (rpm <= 4600) {
        const double below = (4600 - rpm) / 2600;
        return 250 - 55 * below * below;
    }
    const double x = (rpm - 4600) / 1000;
    const double x2 = x * x;
    return 250 - 1.31 * x2 - 1.12 * x2 * x2 * x2;
}

// What the engine gives in the air of the day: the correction refers it back to standard air.
TorqueCurve torqueOnTheDay(const analysis::AirSetup& air)
{
    const double factor = correctionOfAir(air);
    return [factor](double rpm) { return ratedTorque(rpm) / factor; };
}

// Idle at 2000 rpm in third gear, full throttle to 6500 rpm, lift-off.
Bytes dynoPull()
{
    const analysis::RunSetup coupe = demoCoupe();
    PullSetup setup{torqueOnTheDay(coupe.air), kTicksPerSecond, coupe.car, coupe.air};
    setup.firstTick = kFirstTick;
    PdbBuilder builder = dynoPullRecording(
        drivePull(setup), {"Demo Coupe 2.0", "Dyno pull", "3rd", "Ambient 21\xB0" "C 1013 hPa", kMadeBy});
    return builder.name("Dyno pull 3rd gear").creationDate(0xC5A1B2C3).modificationDate(0xC5A1B2F0).build();
}

// A standing start through a six-speed gearbox (third is the dyno pull's gear), shifting at
// 6500 rpm with half a second without drive at each change, to 202 km/h, then lifting off.
Bytes accelerationRun()
{
    const analysis::RunSetup coupe = demoCoupe();
    GearRunSetup setup{torqueOnTheDay(coupe.air), coupe.car, coupe.air,
                       {3.31, 2.05, 1.36, 1.03, 0.84, 0.70}};
    setup.shiftSeconds = 0.55;
    setup.untilKmh = 202;
    const GearRun motion(setup);
    const SpeedRun run = standingRun([&motion](double t) { return motion.speedAt(t); }, kTicksPerSecond, 0.04,
                                     motion.seconds());
    PdbBuilder builder = accelerationRecording(
        run, {"Demo Coupe 2.0", "Acceleration run", "0-200", "Dry level road", kMadeBy});
    return builder.name("Acceleration 0-200").creationDate(0xC5A1C000).modificationDate(0xC5A1C0A0).build();
}

// The same coupe after a tune that adds up to 8 % of torque from 3000 rpm, rising from nothing
// at 2000 rpm: its pull and its standing start, for the comparisons with the samples above.
double tunedTorque(double rpm)
{
    const double gain = std::clamp((rpm - 2000) / 1000, 0.0, 1.0) * 0.08;
    return ratedTorque(rpm) * (1 + gain);
}

TorqueCurve tunedOnTheDay(const analysis::AirSetup& air)
{
    const double factor = correctionOfAir(air);
    return [factor](double rpm) { return tunedTorque(rpm) / factor; };
}

Bytes tunedPull()
{
    const analysis::RunSetup coupe = demoCoupe();
    PullSetup setup{tunedOnTheDay(coupe.air), kTicksPerSecond, coupe.car, coupe.air};
    setup.firstTick = kFirstTick + 93'317;
    setup.fromRpm = 2200;
    PdbBuilder builder = dynoPullRecording(
        drivePull(setup), {"Demo Coupe 2.0", "Dyno pull after the tune", "3rd", "Ambient 21\xB0" "C 1013 hPa",
                           kMadeBy});
    return builder.name("Dyno pull tuned").creationDate(0xC5B3D4E5).modificationDate(0xC5B3D520).build();
}

Bytes tunedRun()
{
    const analysis::RunSetup coupe = demoCoupe();
    GearRunSetup setup{tunedOnTheDay(coupe.air), coupe.car, coupe.air, {3.31, 2.05, 1.36, 1.03, 0.84, 0.70}};
    setup.shiftSeconds = 0.55;
    setup.untilKmh = 202;
    const GearRun motion(setup);
    const SpeedRun run = standingRun([&motion](double t) { return motion.speedAt(t); }, kTicksPerSecond, 0.07,
                                     motion.seconds());
    PdbBuilder builder = accelerationRecording(
        run, {"Demo Coupe 2.0", "Acceleration after the tune", "0-200", "Dry level road", kMadeBy});
    return builder.name("Acceleration tuned").creationDate(0xC5B3E000).modificationDate(0xC5B3E0A0).build();
}

const bool tunedPullRegistered = registerComparisonSample("dyno-pull-tuned.pdb", tunedPull);
const bool tunedRunRegistered = registerComparisonSample("acceleration-run-tuned.pdb", tunedRun);

const bool dynoRegistered = registerSample("dyno-pull.pdb", dynoPull);
const bool accelRegistered = registerSample("acceleration-run.pdb", accelerationRun);
const bool vehicleRegistered = registerSample("demo-coupe.json", demoCoupeJson);

} // namespace

} // namespace quillon::samples
