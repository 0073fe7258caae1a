#pragma once

// Runs made from a known truth, for the analysis tests, the sample recordings and the
// benchmarks: a model car driven forward in time with a known engine torque curve (a dyno
// pull in one gear, a standing start through the gears), and road speeds of a known motion,
// each recorded as the handheld does and, if wanted, written as its recording file.
//
//     const DynoPull pull = drivePull({atmosphericTorque});
//     analyseDyno(pull.samples, testCar(), testAir());
//     dynoPullRecording(pull, {"Car", "Dyno pull", "3rd", "", ""}).writeTo(path);

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "analysis/runs/sample.h"
#include "analysis/runs/runsetup.h"
#include "tests/support/pdbbuilder.h"

namespace quillon::testsupport {

// One sample as a run recording stores it: whole ticks and a whole value (rpm or km/h).
struct RunRecord {
    std::uint32_t ticks = 0;
    double value = 0;
};

// ---- the car ------------------------------------------------------------------------------

// Engine torque at full throttle in N·m, by engine speed in rpm.
using TorqueCurve = std::function<double(double rpm)>;

// A naturally aspirated engine: torque peaks at 4500 rpm, power near 6000.
double atmosphericTorque(double rpm);
// A turbocharged engine: boost comes in steeply around 2600 rpm, a plateau, then a fall.
double turboTorque(double rpm);

inline constexpr double kThirdGear = 1.35;
inline constexpr double kSecondGear = 1.95;

// The car of the tests: a compact, with every term of the model in play.
analysis::Car testCar(double gear = kThirdGear);
// Warm, thin and humid air: SAE at 30 °C, 980 hPa, 40 %.
analysis::AirSetup testAir();

// The air as the runs are made in it, worked out here and not by the analysis: its density in
// kg/m³ (dry air and water vapour as ideal gases, kelvin = °C + 273.15, the vapour's pressure
// over water by Buck's formula), and the factor that refers a power measured in it to the
// standard air of its correction (SAE J1349 or DIN 70020, with kelvin = °C + 273 as those
// formulas write it; 1 without a correction).
double densityOfAir(const analysis::AirSetup& air);
double correctionOfAir(const analysis::AirSetup& air);

// ---- dyno pulls ---------------------------------------------------------------------------

// Extra engine speed on top of the car's (wheelspin), by time in seconds.
using Excursion = std::function<double(double seconds)>;

// What the driver does besides the pull: an engine speed excursion, and a lift of liftFor
// seconds, liftAfter seconds into the pull.
struct Driving {
    Excursion excursion;
    double liftAfter = 0;
    double liftFor = 0;
};

// A pull in the car's gear (its gearRatio): 1.5 s steady at fromRpm (the recorded value
// wandering by a rpm), full throttle up to toRpm, then 1.5 s lifted off with the engine
// braking. Sampled at whole ticks about 20 times a second, the spacing varying by a tick
// either way, from firstTick on.
struct PullSetup {
    TorqueCurve torque;
    std::uint32_t ticksPerSecond = 100;
    analysis::Car car = testCar();
    analysis::AirSetup air = testAir();
    Driving driving = {};
    std::uint32_t firstTick = 250;
    double fromRpm = 2000;
    double toRpm = 6500;
};

// A recorded pull and what it was made from.
struct DynoPull {
    std::uint32_t ticksPerSecond = 0;
    std::vector<RunRecord> records;       // as the recording holds them, oldest first
    analysis::Samples samples;            // the records' times exactly as ticks over the rate
    std::vector<double> trueRpmPerSecond; // per sample
    double pullStartSeconds = 0;
    double pullTopSeconds = 0;
};

DynoPull drivePull(const PullSetup& setup);

// ---- road speed of a known motion -------------------------------------------------------

// A motion from rest at motion time 0, in m/s and metres: a constant acceleration, or a speed
// that approaches its top exponentially, v = vmax(1 - e^(-t/tau)).
enum class Shape { Constant, Exponential };
struct Motion {
    Shape shape = Shape::Constant;
    double acceleration = 0; // m/s², constant
    double topSpeed = 0;     // m/s, exponential
    double tau = 0;          // s, exponential
};

Motion constantMotion(double acceleration);
Motion exponentialMotion(double topKmh, double tau);

double speedAt(const Motion& m, double t);
double accelerationAt(const Motion& m, double t);
double distanceAt(const Motion& m, double t);
double timeAtSpeed(const Motion& m, double v);
double timeAtDistance(const Motion& m, double metres);

// A standing start through the gears: the clutch takes up the drive over clutchSeconds, the
// tyres pass at most gripG of the car's weight, each gear is held to shiftRpm and the drive
// is cut for shiftSeconds while the next goes in, until untilKmh; then the driver lifts off
// for coastSeconds. The car's gearRatio is not used: gears are the ratios from first gear up.
struct GearRunSetup {
    TorqueCurve torque;
    analysis::Car car;
    analysis::AirSetup air;
    std::vector<double> gears;
    double shiftRpm = 6500;
    double shiftSeconds = 0.5;
    double clutchSeconds = 0.3;
    double gripG = 0.5;
    double untilKmh = 200;
    double coastSeconds = 1.5;
};

// The motion of a gear run from rest at motion time 0, in m/s and metres, integrated in steps
// of a millisecond and interpolated between them.
class GearRun {
public:
    explicit GearRun(const GearRunSetup& setup);

    double seconds() const { return stepSeconds_ * static_cast<double>(speeds_.size() - 1); }
    double speedAt(double t) const;
    double distanceAt(double t) const;
    // The first time the motion reaches a speed or a distance; seconds() if it never does.
    double timeAtSpeed(double v) const;
    double timeAtDistance(double metres) const;
    // When each gear change began.
    const std::vector<double>& shiftTimes() const { return shifts_; }

private:
    double stepSeconds_ = 0.001;
    std::vector<double> speeds_;
    std::vector<double> distances_;
    std::vector<double> shifts_;
};

// What the handheld records of a true speed: a sample every 0.1 s with a few milliseconds of
// jitter, its time in whole ticks of the given rate, and the speed as a speedometer shows it:
// rounded to the nearest whole km/h.
inline constexpr double kSpeedSampleInterval = 0.1;

// A recorded speed and the recording time at which its motion's time is 0.
struct SpeedRun {
    std::uint32_t ticksPerSecond = 0;
    std::vector<RunRecord> records;
    analysis::Samples samples;
    double motionZero = 0;
};

// The time of sample i off its nominal place, in seconds.
double sampleJitter(std::size_t i);
// seconds at the nearest whole tick.
double tickTime(double seconds, std::uint32_t ticksPerSecond);
// The tick counter is far from 0 when a run begins: the recording time of its first sample.
double counterBase(std::uint32_t ticksPerSecond);

// The samples of a speed in km/h against recording seconds, from `first` until `last`.
SpeedRun sampleSpeed(const std::function<double(double)>& kmhAt, std::uint32_t ticksPerSecond, double first,
                     double last);

// A speed in m/s by motion time, 0 before motion time 0.
using SpeedCurve = std::function<double(double t)>;

// A standing start: 1.5 s of 0 km/h, the motion beginning `phase` seconds later, recorded
// until motion time `until`.
SpeedRun standingRun(const SpeedCurve& speed, std::uint32_t ticksPerSecond, double phase, double until);
SpeedRun standingRun(const Motion& m, std::uint32_t ticksPerSecond, double phase, double until);
// A rolling start: the first sample is at motion time `from`.
SpeedRun rollingRun(const Motion& m, std::uint32_t ticksPerSecond, double from, double until);

// ---- as recording files --------------------------------------------------------------------

// A dyno run (type 1) or acceleration run (type 4) recording of these samples with the five
// texts; name and dates can still be set on the builder.
PdbBuilder dynoPullRecording(const DynoPull& pull, const std::array<std::string_view, 5>& texts);
PdbBuilder accelerationRecording(const SpeedRun& run, const std::array<std::string_view, 5>& texts);

// Two small runs for the tests of the programs: a steady engine-speed ramp from 2000 to
// 6000 rpm at 1000 rpm/s after a second at 2000 rpm, in whole rpm every 5 ticks; and a standing
// start at 3 m/s² to 113 km/h in whole km/h every 0.1 s after half a second at rest.
PdbBuilder steadyRampRecording(const std::array<std::string_view, 5>& texts, std::uint16_t ticksPerSecond = 100);
PdbBuilder steadyAccelerationRecording(const std::array<std::string_view, 5>& texts);

} // namespace quillon::testsupport
