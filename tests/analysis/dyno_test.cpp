// Dyno pulls made by driving a model car with a known engine torque curve forward in time, then
// recorded as the handheld does (whole rpm at whole ticks, about 20 samples a second), and the
// analysis checked against the curve it has to find.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/dyno.h"
#include "analysis/sample.h"
#include "analysis/vehiclesetup.h"
#include "tests/paramname.h"

namespace quillon::analysis {
namespace {

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;
constexpr double kGravity = 9.80665;

// Engine torque at full throttle in N·m.
using TorqueCurve = double (*)(double rpm);

// A naturally aspirated engine: torque peaks at 4500 rpm, power near 6000.
double atmosphericTorque(double rpm)
{
    const double x = (rpm - 4500.0) / 1000.0;
    return 200.0 * (1.0 - 0.06 * x * x);
}

// A turbocharged engine: boost comes in steeply around 2600 rpm, a plateau, then a fall.
double turboTorque(double rpm)
{
    const double beyond = std::max(0.0, rpm - 4200.0);
    return 150.0 + 180.0 / (1.0 + std::exp(-(rpm - 2600.0) / 180.0)) - 3e-5 * beyond * beyond;
}

constexpr double kThirdGear = 1.35;
constexpr double kSecondGear = 1.95;

// The car of the tests: a compact, with every term of the model in play.
VehicleSetup testCar(double gear = kThirdGear)
{
    VehicleSetup car;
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

struct Tick {
    std::uint32_t ticks;
    double value;
};

// A recorded run and what it was made from.
struct Recording {
    Samples samples;
    std::vector<double> trueRpmPerSecond; // per sample
    double pullStartSeconds = 0;
    double pullTopSeconds = 0;
};

// Extra engine speed on top of the car's (wheelspin), by time.
using Excursion = std::function<double(double seconds)>;

// Drives the car: 1.5 s steady at 2000 rpm (the recorded value wandering by a rpm), full
// throttle from 2000 to 6500 rpm, then 1.5 s lifted off with the engine braking. Sampled at
// whole ticks about 20 times a second, the spacing varying by a tick either way.
// The driver can lift off for a moment during the pull: liftAfter seconds into it, for liftFor.
struct Driving {
    Excursion excursion;
    double liftAfter = 0;
    double liftFor = 0;
};

Recording drive(TorqueCurve torque, std::uint32_t ticksPerSecond, double gear = kThirdGear,
                const Driving& driving = {})
{
    const VehicleSetup car = testCar(gear);
    const double radius = *car.tyreDiameterMm / 2000.0;
    const double overall = *car.gearRatio * *car.finalDrive;
    const double keep = 1.0 - car.drivetrainLossPercent / 100.0;
    const double inertia = *car.massKg + car.rotatingMassKg;
    const double dragHalf = 0.5 * airDensity(testAir()) * car.dragAreaM2;
    const double rolling = car.rollingResistance * *car.massKg * kGravity;
    const auto rpmOf = [&](double v) { return v * overall / radius / kRadPerRpm; };
    enum class Phase { steady, pull, lifted };
    Phase phase = Phase::steady;
    double pullStart = 0;
    bool lifting = false;
    const auto acceleration = [&](double v) {
        const double rpm = rpmOf(v);
        const double engineNm = phase == Phase::pull && !lifting ? torque(rpm)
                                : phase == Phase::steady         ? 0.0
                                                                 : -40.0;
        const double resistance = phase == Phase::steady ? 0.0 : dragHalf * v * v + rolling;
        return (engineNm * keep * overall / radius - resistance) / inertia;
    };

    Recording run;
    // The recording starts at some tick, not at 0.
    std::uint32_t ticks = 250;
    double t = static_cast<double>(ticks) / ticksPerSecond;
    pullStart = t + 1.5;
    constexpr double kLift = 1.5;
    double v = 2000.0 * kRadPerRpm * radius / overall;
    double liftEnd = 1e9;
    const std::uint32_t interval = (ticksPerSecond + 10) / 20;
    std::uint32_t jitter = 12345;
    std::vector<Tick> records;
    while (true) {
        const double sampleAt = static_cast<double>(ticks) / ticksPerSecond;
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
            if (phase == Phase::pull && rpmOf(v) >= 6500.0) {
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
            // Runge–Kutta, fourth order.
            const double k1 = acceleration(v);
            const double k2 = acceleration(v + h / 2 * k1);
            const double k3 = acceleration(v + h / 2 * k2);
            const double k4 = acceleration(v + h * k3);
            v += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            t += h;
        }
        double rpm = rpmOf(v);
        if (phase == Phase::steady)
            rpm += 0.7 * std::sin(2 * std::numbers::pi * 1.3 * t);
        if (driving.excursion)
            rpm += driving.excursion(t);
        records.push_back({ticks, std::round(rpm)});
        run.trueRpmPerSecond.push_back(rpmOf(acceleration(v)));
        jitter = jitter * 1103515245u + 12345u;
        ticks += interval - 1 + (jitter >> 16) % 3;
    }
    // Times exactly as the recording gives them: its ticks over its rate.
    run.samples = samplesOf(records, ticksPerSecond);
    return run;
}

// The truth the analysis must find: engine figures at the wheels' terms and corrected.
struct Truth {
    double peakKw = 0;
    double peakKwRpm = 0;
    double peakNm = 0;
};

Truth truthOf(TorqueCurve torque, double factor)
{
    Truth truth;
    for (double rpm = 2000; rpm <= 6500; rpm += 1) {
        const double kw = torque(rpm) * rpm * kRadPerRpm / 1000.0 * factor;
        if (kw > truth.peakKw) {
            truth.peakKw = kw;
            truth.peakKwRpm = rpm;
        }
        truth.peakNm = std::max(truth.peakNm, torque(rpm) * factor);
    }
    return truth;
}

struct PullCase {
    const char* name;
    TorqueCurve torque;
    double gear;
    std::uint32_t ticksPerSecond;
};

class DynoPullTest : public testing::TestWithParam<PullCase> {};

TEST_P(DynoPullTest, RecoversTheEngineCurve)
{
    const PullCase& c = GetParam();
    const Recording run = drive(c.torque, c.ticksPerSecond, c.gear);
    const AirSetup air = testAir();
    const DynoResult result = analyseDyno(run.samples, testCar(c.gear), air, kDefaultSmoothingSeconds);
    ASSERT_TRUE(result.hasPower()) << result.message;
    const double factor = correctionFactor(air);
    const Truth truth = truthOf(c.torque, factor);
    const double keep = 0.85;

    ASSERT_TRUE(result.peakPower && result.peakTorque);
    EXPECT_NEAR(result.peakPower->engineKw, truth.peakKw, 0.02 * truth.peakKw);
    EXPECT_NEAR(result.peakPower->rpm, truth.peakKwRpm, 150);
    EXPECT_NEAR(result.peakPower->wheelKw, truth.peakKw * keep, 0.02 * truth.peakKw * keep);
    EXPECT_NEAR(result.peakTorque->engineNm, truth.peakNm, 0.02 * truth.peakNm);
    EXPECT_NEAR(result.peakTorque->wheelNm, truth.peakNm * keep, 0.02 * truth.peakNm * keep);
    EXPECT_EQ(result.correctionFactor, factor);

    // The pull and nothing else: the steady part before and the lift-off after are left out.
    EXPECT_NEAR(result.pullStartSeconds, run.pullStartSeconds, 0.1);
    EXPECT_NEAR(result.pullEndSeconds, run.pullTopSeconds, 0.1);
    EXPECT_NEAR(result.startRpm, 2000, 30);
    EXPECT_NEAR(result.endRpm, 6500, 30);

    // Away from the corners at its ends, the whole curve follows the engine.
    ASSERT_FALSE(result.curve.empty());
    for (std::size_t k = 0; k < result.curve.size(); ++k) {
        const DynoPoint& point = result.curve[k];
        if (k > 0) {
            EXPECT_GE(point.rpm, result.curve[k - 1].rpm);
        }
        EXPECT_EQ(point.rawRpm, run.samples[point.sample].value);
        if (point.rpm < 2300 || point.rpm > 6300)
            continue;
        const double expectedNm = c.torque(point.rpm) * factor;
        EXPECT_NEAR(point.engineNm, expectedNm, 0.02 * expectedNm) << "at " << point.rpm << " rpm";
        EXPECT_NEAR(point.rawEngineNm, expectedNm, 0.08 * expectedNm) << "at " << point.rpm << " rpm";
    }

    const DynoQuality& quality = result.quality;
    const double span = run.samples.back().seconds - run.samples.front().seconds;
    EXPECT_DOUBLE_EQ(quality.meanIntervalSeconds, span / static_cast<double>(run.samples.size() - 1));
    EXPECT_NEAR(quality.meanIntervalSeconds, 0.05, 0.005);
    EXPECT_EQ(quality.rpmStep, 1);
    EXPECT_LT(quality.noiseRpm, 1.0);
    EXPECT_FALSE(quality.slip) << quality.warning;
    EXPECT_EQ(quality.warning, "");
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, DynoPullTest,
    testing::Values(PullCase{"AtmosphericThird100Ticks", atmosphericTorque, kThirdGear, 100},
                    PullCase{"AtmosphericThird60Ticks", atmosphericTorque, kThirdGear, 60},
                    PullCase{"TurboSecond100Ticks", turboTorque, kSecondGear, 100},
                    PullCase{"TurboSecond60Ticks", turboTorque, kSecondGear, 60},
                    PullCase{"TurboThird60Ticks", turboTorque, kThirdGear, 60}),
    test::ParamName());

// Engine speed from a formula, sampled in whole rpm every 5 ticks at 100 ticks a second.
Samples sampled(const std::function<double(double)>& rpmAt, double seconds)
{
    std::vector<Tick> records;
    for (std::uint32_t ticks = 0; ticks <= seconds * 100; ticks += 5)
        records.push_back({ticks, std::round(rpmAt(ticks / 100.0))});
    return samplesOf(records, 100);
}

struct MissingCase {
    const char* name;
    std::function<void(VehicleSetup&)> drop;
    std::vector<std::string> missing;
};

class DynoWithoutVehicleTest : public testing::TestWithParam<MissingCase> {};

TEST_P(DynoWithoutVehicleTest, GivesTheRiseRateAndNamesWhatIsMissing)
{
    const Recording run = drive(atmosphericTorque, 100);
    VehicleSetup car = testCar();
    GetParam().drop(car);
    const DynoResult result = analyseDyno(run.samples, car, testAir());
    EXPECT_EQ(result.missing, GetParam().missing);
    ASSERT_TRUE(result.pullFound) << result.message;
    EXPECT_FALSE(result.hasPower());
    EXPECT_FALSE(result.peakPower);
    EXPECT_FALSE(result.peakTorque);
    EXPECT_NEAR(result.rpmPerSecond, 4500 / (run.pullTopSeconds - run.pullStartSeconds), 5);
    ASSERT_FALSE(result.curve.empty());
    for (const DynoPoint& point : result.curve) {
        EXPECT_EQ(point.engineKw, 0);
        EXPECT_EQ(point.wheelNm, 0);
        if (point.rpm < 2300 || point.rpm > 6300)
            continue;
        const double truth = run.trueRpmPerSecond[point.sample];
        EXPECT_NEAR(point.rpmPerSecond, truth, 0.02 * truth) << "at " << point.rpm << " rpm";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vehicles, DynoWithoutVehicleTest,
    testing::Values(MissingCase{"NoMass", [](VehicleSetup& v) { v.massKg.reset(); }, {"--mass"}},
                    MissingCase{"NoTyre", [](VehicleSetup& v) { v.tyreDiameterMm.reset(); }, {"--tyre"}},
                    MissingCase{
                        "NoFinalDrive", [](VehicleSetup& v) { v.finalDrive.reset(); }, {"--final-drive"}},
                    MissingCase{"Nothing",
                                [](VehicleSetup& v) { v = VehicleSetup{}; },
                                {"--mass", "--tyre", "--gear", "--final-drive"}}),
    test::ParamName());

// A short rpm excursion on top of the car's engine speed: up by `height` over `rise` seconds
// from `at`, back over `fall` seconds (a negative height is a dip).
Excursion bump(double at, double height, double rise, double fall)
{
    return [=](double t) {
        if (t < at || t > at + rise + fall)
            return 0.0;
        return t < at + rise ? height * (t - at) / rise : height * (at + rise + fall - t) / fall;
    };
}

// The recorded engine speed at a time, from the samples.
double rpmAt(const Samples& samples, double seconds)
{
    const auto it = std::lower_bound(samples.begin(), samples.end(), seconds,
                                     [](const Sample& s, double t) { return s.seconds < t; });
    return it == samples.end() ? samples.back().value : it->value;
}

TEST(DynoSlipTest, ASuddenJumpOfTheEngineSpeedIsWheelspin)
{
    const Recording clean = drive(turboTorque, 100, kSecondGear);
    const double at = clean.pullStartSeconds + 2.0;
    const Recording run = drive(turboTorque, 100, kSecondGear, {bump(at, 350, 0.25, 0.35)});
    const DynoResult result = analyseDyno(run.samples, testCar(kSecondGear), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_TRUE(result.quality.slip);
    EXPECT_GE(result.quality.slipRpm, rpmAt(run.samples, at - 0.1));
    EXPECT_LE(result.quality.slipRpm, rpmAt(run.samples, at + 0.25));
    EXPECT_NE(result.quality.warning.find("RPM rises faster than the car can"), std::string::npos)
        << result.quality.warning;
    // The pull goes on through it.
    EXPECT_NEAR(result.startRpm, 2000, 30);
    EXPECT_NEAR(result.endRpm, 6500, 30);
}

TEST(DynoSlipTest, AnEngineSpeedBeyondTheTyresGripIsSlip)
{
    // Told a gear eight times too tall, the analysis sees the car accelerate at over 1.2 g.
    const Recording run = drive(atmosphericTorque, 100);
    const DynoResult result = analyseDyno(run.samples, testCar(kThirdGear / 8), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_TRUE(result.quality.slip);
    EXPECT_GT(result.quality.slipRpm, 2000);
    EXPECT_LT(result.quality.slipRpm, 4500);
    EXPECT_NE(result.quality.warning.find("as if the car accelerated at 1."), std::string::npos)
        << result.quality.warning;
    // In the right gear the same run is clean.
    EXPECT_FALSE(analyseDyno(run.samples, testCar(), testAir()).quality.slip);
}

TEST(DynoPullFindingTest, ABriefLiftDoesNotEndThePull)
{
    // Three seconds in, the driver lifts for 0.4 s: the engine speed falls by about 40 rpm.
    const Recording run = drive(atmosphericTorque, 100, kThirdGear, {{}, 3.0, 0.4});
    const DynoResult result = analyseDyno(run.samples, testCar(), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_NEAR(result.startRpm, 2000, 30);
    EXPECT_NEAR(result.endRpm, 6500, 30);
    EXPECT_FALSE(result.quality.slip) << result.quality.warning;
    const Truth truth = truthOf(atmosphericTorque, correctionFactor(testAir()));
    EXPECT_NEAR(result.peakPower->engineKw, truth.peakKw, 0.02 * truth.peakKw);
    EXPECT_NEAR(result.peakPower->rpm, truth.peakKwRpm, 150);
}

TEST(DynoPullFindingTest, TheLongestRiseIsThePullNotTheFirst)
{
    // A rise of 1500 rpm, a gear change down 30 %, then a rise of 3000 rpm at 800 rpm/s.
    const Samples samples = sampled(
        [](double t) {
            if (t < 1)
                return 2500.0;
            if (t < 2.5)
                return 2500 + 1000 * (t - 1);
            if (t < 2.8)
                return 4000 - 4000 * (t - 2.5);
            if (t < 3.5)
                return 2800.0;
            if (t < 7.25)
                return 2800 + 800 * (t - 3.5);
            return 5800 - 500 * (t - 7.25);
        },
        9);
    const DynoResult result = analyseDyno(samples, VehicleSetup{}, AirSetup{});
    ASSERT_TRUE(result.pullFound) << result.message;
    EXPECT_NEAR(result.pullStartSeconds, 3.5, 0.051);
    EXPECT_NEAR(result.pullEndSeconds, 7.25, 0.051);
    EXPECT_NEAR(result.startRpm, 2800, 5);
    EXPECT_NEAR(result.endRpm, 5800, 5);
    EXPECT_NEAR(result.rpmPerSecond, 800, 5);
}

TEST(DynoPullFindingTest, SamplesOutOfTimeOrderAreAnalysedInTimeOrder)
{
    const Recording run = drive(atmosphericTorque, 60);
    Samples reversed(run.samples.rbegin(), run.samples.rend());
    const DynoResult inOrder = analyseDyno(run.samples, testCar(), testAir());
    const DynoResult result = analyseDyno(reversed, testCar(), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_DOUBLE_EQ(result.peakPower->engineKw, inOrder.peakPower->engineKw);
    EXPECT_DOUBLE_EQ(result.peakTorque->rpm, inOrder.peakTorque->rpm);
    for (const DynoPoint& point : result.curve)
        EXPECT_EQ(reversed[point.sample].seconds, point.seconds);
}

struct NoPullCase {
    const char* name;
    Samples samples;
    VehicleSetup vehicle;
    const char* message;
};

class DynoNoPullTest : public testing::TestWithParam<NoPullCase> {};

TEST_P(DynoNoPullTest, SaysWhyThereIsNothingToShow)
{
    const NoPullCase& c = GetParam();
    const DynoResult result = analyseDyno(c.samples, c.vehicle, AirSetup{});
    EXPECT_EQ(result.message, c.message);
    EXPECT_FALSE(result.pullFound);
    EXPECT_FALSE(result.hasPower());
    EXPECT_TRUE(result.curve.empty());
    EXPECT_FALSE(result.peakPower);
}

VehicleSetup withLoss(double percent)
{
    VehicleSetup car = testCar();
    car.drivetrainLossPercent = percent;
    return car;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DynoNoPullTest,
    testing::Values(NoPullCase{"Empty", {}, testCar(), "too few samples for a dyno pull"},
                    NoPullCase{"FourSamples", sampled([](double t) { return 2000 + 1000 * t; }, 0.15),
                               testCar(), "too few samples for a dyno pull"},
                    NoPullCase{"Idle", sampled([](double t) { return 850 + 1.5 * std::sin(7 * t); }, 10),
                               testCar(),
                               "the engine speed never rises by 200 rpm or more: there is no dyno pull"},
                    NoPullCase{"OnlyFalling", sampled([](double t) { return 6000 - 700 * t; }, 5), testCar(),
                               "the engine speed never rises by 200 rpm or more: there is no dyno pull"},
                    NoPullCase{"WholeLoss", sampled([](double t) { return 2000 + 700 * t; }, 5),
                               withLoss(100), "drivetrain-loss must be at least 0 and below 100 %, not 100"}),
    test::ParamName());

} // namespace
} // namespace quillon::analysis
