#include "tests/support/syntheticruns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace quillon::testsupport {

using analysis::AirSetup;
using analysis::Correction;
using analysis::Car;

namespace {

// Buck's saturation pressure of water vapour over water, hPa, at a temperature in °C; times the
// relative humidity, the vapour's own pressure.
double vapourHpa(const AirSetup& air)
{
    const double c = air.temperatureC;
    const double saturated = 6.1121 * std::exp((18.678 - c / 234.5) * (c / (257.14 + c)));
    return saturated * air.humidityPercent / 100;
}

} // namespace

double densityOfAir(const AirSetup& air)
{
    constexpr double kDryJoulesPerKgKelvin = 287.058;
    constexpr double kVapourJoulesPerKgKelvin = 461.52;
    const double kelvin = air.temperatureC + 273.15;
    const double vapourPa = 100 * vapourHpa(air);
    const double dryPa = 100 * air.pressureHpa - vapourPa;
    return (dryPa / kDryJoulesPerKgKelvin + vapourPa / kVapourJoulesPerKgKelvin) / kelvin;
}

double correctionOfAir(const AirSetup& air)
{
    const double kelvin = air.temperatureC + 273;
    if (air.correction == Correction::sae)
        return 1.18 * std::sqrt(kelvin / 298) * 990 / (air.pressureHpa - vapourHpa(air)) - 0.18;
    if (air.correction == Correction::din)
        return std::sqrt(kelvin / 293) * 1013 / air.pressureHpa;
    return 1;
}

namespace {

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;
constexpr double kGravity = 9.80665;

// The forces on the car of the dyno model, at a speed in m/s and an overall ratio (gear times
// final drive).
struct CarForces {
    CarForces(const Car& car, const AirSetup& air)
        : radius(car.tyreDiameterMm.value() / 2000.0),
          keep(1.0 - car.drivetrainLossPercent / 100.0),
          inertia(car.massKg.value() + car.rotatingMassKg),
          dragHalf(0.5 * densityOfAir(air) * car.dragAreaM2),
          rolling(car.rollingResistance * car.massKg.value() * kGravity),
          weight(car.massKg.value() * kGravity)
    {
    }

    double rpmOf(double v, double overall) const { return v * overall / radius / kRadPerRpm; }
    double speedOf(double rpm, double overall) const { return rpm * kRadPerRpm * radius / overall; }
    // The push of the driven wheels for an engine torque.
    double drive(double engineNm, double overall) const { return engineNm * keep * overall / radius; }
    double resistance(double v) const { return dragHalf * v * v + rolling; }

    double radius;
    double keep;
    double inertia;
    double dragHalf;
    double rolling;
    double weight;
};

// One fourth-order Runge–Kutta step of h seconds of dv/dt = acceleration(t, v).
template <typename Acceleration>
double rungeKutta(double t, double v, double h, const Acceleration& acceleration)
{
    const double k1 = acceleration(t, v);
    const double k2 = acceleration(t + h / 2, v + h / 2 * k1);
    const double k3 = acceleration(t + h / 2, v + h / 2 * k2);
    const double k4 = acceleration(t + h, v + h * k3);
    return v + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
}

// A run recording of the records, each made by makeRecord(record).
template <typename MakeRecord>
PdbBuilder runRecording(std::uint32_t type, const std::array<std::string_view, 5>& texts,
                        std::uint32_t ticksPerSecond, const std::vector<RunRecord>& records,
                        const MakeRecord& makeRecord)
{
    PdbBuilder builder;
    builder.type(type).appInfo(runAppInfoBlock(texts, static_cast<std::uint16_t>(ticksPerSecond)));
    for (const RunRecord& record : records)
        builder.addRecord(makeRecord(record));
    return builder;
}

// Position of t among steps of `step` seconds: the step before it and the share of the next.
struct StepPlace {
    std::size_t index;
    double share;
};

StepPlace placeOf(double t, double step, std::size_t count)
{
    if (t <= 0)
        return {0, 0};
    const double at = t / step;
    const auto index = static_cast<std::size_t>(at);
    if (index + 1 >= count)
        return {count - 1, 0};
    return {index, at - static_cast<double>(index)};
}

double interpolate(const std::vector<double>& values, StepPlace place)
{
    if (place.share == 0)
        return values[place.index];
    return values[place.index] + place.share * (values[place.index + 1] - values[place.index]);
}

// The first time values reach a level, interpolated between steps.
double firstReaching(const std::vector<double>& values, double level, double step)
{
    const auto at = std::find_if(values.begin(), values.end(), [level](double v) { return v >= level; });
    if (at == values.end())
        return step * static_cast<double>(values.size() - 1);
    if (at == values.begin())
        return 0;
    const double before = *(at - 1);
    const auto index = static_cast<double>(at - values.begin() - 1);
    return step * (index + (level - before) / (*at - before));
}

} // namespace

double atmosphericTorque(double rpm)
{
    const double x = (rpm - 4500.0) / 1000.0;
    return 200.0 * (1.0 - 0.06 * x * x);
}

double turboTorque(double rpm)
{
    const double beyond = std::max(0.0, rpm - 4200.0);
    return 150.0 + 180.0 / (1.0 + std::exp(-(rpm - 2600.0) / 180.0)) - 3e-5 * beyond * beyond;
}

Car testCar(double gear)
{
    Car car;
    car.massKg = 1350;
    car.tyreDiameterMm = 631.9; // 205/55R16
    car.gearRatio = gear;
    car.finalDrive = 3.94;
    car.dragAreaM2 = 0.62;
    car.rollingResistance = 0.012;
    car.rotatingMassKg = 55;
    car.drivetrainLossPercent = 15;
    return car;
}

AirSetup testAir()
{
    return {Correction::sae, 30, 980, 40};
}

DynoPull drivePull(const PullSetup& setup)
{
    const CarForces car(setup.car, setup.air);
    const double overall = setup.car.gearRatio.value() * setup.car.finalDrive.value();
    const Driving& driving = setup.driving;
    enum class Phase { steady, pull, lifted };
    Phase phase = Phase::steady;
    bool lifting = false;
    // Steady, the engine holds the car's speed; lifted off, it brakes with 40 N·m.
    const auto acceleration = [&](double, double v) {
        const double engineNm = phase == Phase::pull && !lifting ? setup.torque(car.rpmOf(v, overall))
                                : phase == Phase::steady         ? 0.0
                                                                 : -40.0;
        const double resistance = phase == Phase::steady ? 0.0 : car.resistance(v);
        return (car.drive(engineNm, overall) - resistance) / car.inertia;
    };

    DynoPull run;
    run.ticksPerSecond = setup.ticksPerSecond;
    // The recording starts at some tick, not at 0.
    std::uint32_t ticks = setup.firstTick;
    double t = static_cast<double>(ticks) / setup.ticksPerSecond;
    const double pullStart = t + 1.5;
    constexpr double kLift = 1.5;
    double v = car.speedOf(setup.fromRpm, overall);
    double liftEnd = std::numeric_limits<double>::infinity();
    const std::uint32_t interval = (setup.ticksPerSecond + 10) / 20;
    std::uint32_t jitter = 12345;
    while (true) {
        const double sampleAt = static_cast<double>(ticks) / setup.ticksPerSecond;
        if (sampleAt > liftEnd)
            break;
        while (t < sampleAt) {
            double h = std::min(0.0005, sampleAt - t);
            if (phase == Phase::steady && t + h >= pullStart) {
                h = pullStart - t;
                if (h <= 0) {
                    phase = Phase::pull;
                    run.pullStartSeconds = t;
                    continue;
                }
            }
            if (phase == Phase::pull && car.rpmOf(v, overall) >= setup.toRpm) {
                phase = Phase::lifted;
                run.pullTopSeconds = t;
                liftEnd = t + kLift;
            }
            const double liftAt = pullStart + driving.liftAfter;
            lifting = driving.liftFor > 0 && t >= liftAt && t < liftAt + driving.liftFor;
            if (!lifting && driving.liftFor > 0 && t < liftAt)
                h = std::min(h, liftAt - t);
            if (lifting)
                h = std::min(h, liftAt + driving.liftFor - t);
            v = rungeKutta(t, v, h, acceleration);
            t += h;
        }
        double rpm = car.rpmOf(v, overall);
        if (phase == Phase::steady)
            rpm += 0.7 * std::sin(2 * std::numbers::pi * 1.3 * t);
        if (driving.excursion)
            rpm += driving.excursion(t);
        run.records.push_back({ticks, std::round(rpm)});
        run.trueRpmPerSecond.push_back(car.rpmOf(acceleration(t, v), overall));
        jitter = jitter * 1103515245u + 12345u;
        ticks += interval - 1 + (jitter >> 16) % 3;
    }
    // Times exactly as the recording gives them: its ticks over its rate.
    run.samples = analysis::samplesOf(run.records, setup.ticksPerSecond);
    return run;
}

Motion constantMotion(double acceleration)
{
    return {Shape::Constant, acceleration, 0, 0};
}

Motion exponentialMotion(double topKmh, double tau)
{
    return {Shape::Exponential, 0, topKmh / 3.6, tau};
}

double speedAt(const Motion& m, double t)
{
    if (t <= 0)
        return 0;
    return m.shape == Shape::Constant ? m.acceleration * t : m.topSpeed * (1 - std::exp(-t / m.tau));
}

double accelerationAt(const Motion& m, double t)
{
    return m.shape == Shape::Constant ? m.acceleration
                                      : m.topSpeed / m.tau * std::exp(-std::max(t, 0.0) / m.tau);
}

double distanceAt(const Motion& m, double t)
{
    if (t <= 0)
        return 0;
    return m.shape == Shape::Constant ? m.acceleration * t * t / 2
                                      : m.topSpeed * (t - m.tau * (1 - std::exp(-t / m.tau)));
}

double timeAtSpeed(const Motion& m, double v)
{
    return m.shape == Shape::Constant ? v / m.acceleration : -m.tau * std::log(1 - v / m.topSpeed);
}

// Newton's method on the distance, whose derivative is the speed (positive after the start).
double timeAtDistance(const Motion& m, double metres)
{
    if (m.shape == Shape::Constant)
        return std::sqrt(2 * metres / m.acceleration);
    double t = std::sqrt(2 * metres / accelerationAt(m, 0)) + 0.1;
    for (int step = 0; step < 50; ++step)
        t -= (distanceAt(m, t) - metres) / speedAt(m, t);
    return t;
}

GearRun::GearRun(const GearRunSetup& setup)
{
    if (setup.gears.empty())
        throw std::invalid_argument("a gear run needs a gear");
    const CarForces car(setup.car, setup.air);
    const double finalDrive = setup.car.finalDrive.value();
    const double grip = setup.gripG * car.weight;
    std::size_t gear = 0;
    double shiftEnd = -1;
    double liftAt = std::numeric_limits<double>::infinity();
    // Below the launch speed of first gear the clutch slips with the engine held at 3000 rpm.
    constexpr double kLaunchRpm = 3000;
    const auto acceleration = [&](double t, double v) {
        const double overall = setup.gears[gear] * finalDrive;
        double push = 0;
        if (t >= shiftEnd && t < liftAt) {
            const double turning = car.rpmOf(v, overall);
            const double rpm = gear == 0 ? std::max(kLaunchRpm, turning) : turning;
            const double clutch = setup.clutchSeconds > 0 ? std::min(1.0, t / setup.clutchSeconds) : 1.0;
            push = std::min(grip, clutch * car.drive(setup.torque(rpm), overall));
        }
        const double net = push - car.resistance(v);
        // Standing, the car does not roll back.
        return v <= 0 && net < 0 ? 0.0 : net / car.inertia;
    };

    double t = 0;
    double v = 0;
    double x = 0;
    speeds_.push_back(v);
    distances_.push_back(x);
    while (t < liftAt + setup.coastSeconds) {
        if (t > 600)
            throw std::invalid_argument("the car of a gear run does not reach its speed");
        if (t >= shiftEnd && gear + 1 < setup.gears.size() &&
            car.rpmOf(v, setup.gears[gear] * finalDrive) >= setup.shiftRpm) {
            shifts_.push_back(t);
            ++gear;
            shiftEnd = t + setup.shiftSeconds;
        }
        if (v * 3.6 >= setup.untilKmh && liftAt > t)
            liftAt = t;
        const double next = rungeKutta(t, v, stepSeconds_, acceleration);
        x += stepSeconds_ * (v + next) / 2;
        v = next;
        t = stepSeconds_ * static_cast<double>(speeds_.size());
        speeds_.push_back(v);
        distances_.push_back(x);
    }
}

double GearRun::speedAt(double t) const
{
    return interpolate(speeds_, placeOf(t, stepSeconds_, speeds_.size()));
}

double GearRun::distanceAt(double t) const
{
    return interpolate(distances_, placeOf(t, stepSeconds_, distances_.size()));
}

double GearRun::timeAtSpeed(double v) const
{
    return firstReaching(speeds_, v, stepSeconds_);
}

double GearRun::timeAtDistance(double metres) const
{
    return firstReaching(distances_, metres, stepSeconds_);
}

double sampleJitter(std::size_t i)
{
    return 0.012 * std::sin(2.4 * static_cast<double>(i));
}

double tickTime(double seconds, std::uint32_t ticksPerSecond)
{
    return static_cast<double>(std::llround(seconds * ticksPerSecond)) / ticksPerSecond;
}

double counterBase(std::uint32_t ticksPerSecond)
{
    return 482'590.0 / ticksPerSecond;
}

SpeedRun sampleSpeed(const std::function<double(double)>& kmhAt, std::uint32_t ticksPerSecond, double first,
                     double last)
{
    SpeedRun run;
    run.ticksPerSecond = ticksPerSecond;
    for (std::size_t i = 0;; ++i) {
        const double nominal = first + static_cast<double>(i) * kSpeedSampleInterval + sampleJitter(i);
        const auto ticks = static_cast<std::uint32_t>(std::llround(nominal * ticksPerSecond));
        const double seconds = static_cast<double>(ticks) / ticksPerSecond;
        if (seconds > last)
            break;
        run.records.push_back({ticks, std::round(std::max(0.0, kmhAt(seconds)))});
    }
    run.samples = analysis::samplesOf(run.records, ticksPerSecond);
    return run;
}

SpeedRun standingRun(const SpeedCurve& speed, std::uint32_t ticksPerSecond, double phase, double until)
{
    constexpr double kIdleSeconds = 1.5;
    const double base = counterBase(ticksPerSecond);
    const double zero = base + kIdleSeconds + phase;
    SpeedRun run =
        sampleSpeed([&](double s) { return speed(s - zero) * 3.6; }, ticksPerSecond, base, zero + until);
    run.motionZero = zero;
    return run;
}

SpeedRun standingRun(const Motion& m, std::uint32_t ticksPerSecond, double phase, double until)
{
    return standingRun([&m](double t) { return speedAt(m, t); }, ticksPerSecond, phase, until);
}

SpeedRun rollingRun(const Motion& m, std::uint32_t ticksPerSecond, double from, double until)
{
    const double base = counterBase(ticksPerSecond);
    const double zero = tickTime(base + sampleJitter(0), ticksPerSecond) - from;
    SpeedRun run =
        sampleSpeed([&](double s) { return speedAt(m, s - zero) * 3.6; }, ticksPerSecond, base, zero + until);
    run.motionZero = zero;
    return run;
}

PdbBuilder dynoPullRecording(const DynoPull& pull, const std::array<std::string_view, 5>& texts)
{
    return runRecording(1, texts, pull.ticksPerSecond, pull.records, [](const RunRecord& record) {
        return powerTorqueRecord(static_cast<std::uint16_t>(record.value), record.ticks);
    });
}

PdbBuilder accelerationRecording(const SpeedRun& run, const std::array<std::string_view, 5>& texts)
{
    return runRecording(4, texts, run.ticksPerSecond, run.records, [](const RunRecord& record) {
        return accelerationRecord(static_cast<std::uint8_t>(record.value), record.ticks);
    });
}

PdbBuilder steadyRampRecording(const std::array<std::string_view, 5>& texts, std::uint16_t ticksPerSecond)
{
    PdbBuilder builder;
    builder.type(1).appInfo(runAppInfoBlock(texts, ticksPerSecond));
    for (std::uint32_t tick = 0; tick <= 500; tick += 5) {
        const double t = tick / 100.0;
        const double rpm = t < 1 ? 2000 : 2000 + 1000 * (t - 1);
        builder.addRecord(powerTorqueRecord(static_cast<std::uint16_t>(std::lround(rpm)), tick));
    }
    return builder;
}

PdbBuilder steadyAccelerationRecording(const std::array<std::string_view, 5>& texts)
{
    PdbBuilder builder;
    builder.type(4).appInfo(runAppInfoBlock(texts, 100));
    for (int k = 0; k <= 110; ++k) {
        const double t = k * 0.1 - 0.5;
        const double kmh = t <= 0 ? 0 : 3 * t * 3.6;
        builder.addRecord(accelerationRecord(static_cast<std::uint8_t>(std::lround(std::min(kmh, 255.0))),
                                             static_cast<std::uint32_t>(k * 10)));
    }
    return builder;
}

} // namespace quillon::testsupport
