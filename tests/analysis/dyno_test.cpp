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

#include "analysis/runs/dyno.h"
#include "analysis/runs/sample.h"
#include "analysis/runs/runsetup.h"
#include "tests/paramname.h"
#include "tests/support/syntheticruns.h"

namespace quillon::analysis {
namespace {

using testsupport::atmosphericTorque;
using testsupport::Driving;
using testsupport::DynoPull;
using testsupport::Excursion;
using testsupport::kSecondGear;
using testsupport::kThirdGear;
using testsupport::testAir;
using testsupport::testCar;
using testsupport::TorqueCurve;
using testsupport::turboTorque;

// Drives a simulated car through a full-throttle pull, hands the recorded samples to analyseDyno
// and compares the result with the torque curve that drove the car. The parameterised suites cover
// full recoveries, runs with vehicle data missing and runs with no usable pull; the single tests
// cover wheelspin, brief lifts, two rises in one run and samples in reverse order. Expected peaks
// come from scanning the same curve, so simulation and truth share one source. Curve points refer
// back to the input by sample index, which several tests use to look up recorded or true values.
constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;

// The car of the tests in a gear, driven through a pull in the test air.
DynoPull drive(const TorqueCurve& torque, std::uint32_t ticksPerSecond, double gear = kThirdGear,
               const Driving& driving = {})
{
    return testsupport::drivePull({torque, ticksPerSecond, testCar(gear), testAir(), driving});
}

// The truth the analysis must find: engine figures at the wheels' terms and corrected.
struct Truth {
    double peakKw = 0;
    double peakKwRpm = 0;
    double peakNm = 0;
};

// Scans the curve in 1 rpm steps over 2000 to 6500 rpm, the span the pull tests expect as start
// and end, so a peak outside it would not be found. The factor scales torque and power alike and
// no drivetrain loss is taken off: these are engine figures.
Truth truthOf(const TorqueCurve& torque, double factor)
{
    Truth truth;
    for (double rpm = 2000; rpm <= 6500; rpm += 1) {
        // Torque times angular speed gives watts, hence the division by 1000: 100 Nm at 6000 rpm
        // is 100 * 628.3 / 1000 = 62.8 kW before the factor.
        const double kw = torque(rpm) * rpm * kRadPerRpm / 1000.0 * factor;
        // The strict comparison keeps the lowest rpm when several share the same highest power.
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
    const DynoPull run = drive(c.torque, c.ticksPerSecond, c.gear);
    const AirSetup air = testAir();
    const DynoResult result = analyseDyno(run.samples, testCar(c.gear), air);
    // Stops the test here on failure, with the analysis's own message, because the peaks read
    // below are optional.
    ASSERT_TRUE(result.hasPower()) << result.message;
    const double factor = testsupport::correctionOfAir(air);
    const Truth truth = truthOf(c.torque, factor);
    // Share of the engine's figures expected at the wheels: 0.85 stands for a drivetrain loss of
    // 15 %.
    const double keep = 0.85;

    ASSERT_TRUE(result.peakPower && result.peakTorque);
    EXPECT_NEAR(result.peakPower->engineKw, truth.peakKw, 0.02 * truth.peakKw);
    EXPECT_NEAR(result.peakPower->rpm, truth.peakKwRpm, 150);
    EXPECT_NEAR(result.peakPower->wheelKw, truth.peakKw * keep, 0.02 * truth.peakKw * keep);
    EXPECT_NEAR(result.peakTorque->engineNm, truth.peakNm, 0.02 * truth.peakNm);
    EXPECT_NEAR(result.peakTorque->wheelNm, truth.peakNm * keep, 0.02 * truth.peakNm * keep);
    // The two vapour-pressure formulas agree within a few parts in a million at this air.
    EXPECT_NEAR(result.correctionFactor, factor, 2e-5 * factor);

    // The pull and nothing else: the steady part before and the lift-off after are left out.
    EXPECT_NEAR(result.pullStartSeconds, run.pullStartSeconds, 0.1);
    EXPECT_NEAR(result.pullEndSeconds, run.pullTopSeconds, 0.1);
    EXPECT_NEAR(result.startRpm, 2000, 30);
    EXPECT_NEAR(result.endRpm, 6500, 30);

    // Away from the corners at its ends, the whole curve follows the engine.
    ASSERT_FALSE(result.curve.empty());
    for (std::size_t k = 0; k < result.curve.size(); ++k) {
        const DynoPoint& point = result.curve[k];
        // The curve must be ordered by rpm with equal neighbours allowed; the first point has none
        // before it to compare with.
        if (k > 0) {
            EXPECT_GE(point.rpm, result.curve[k - 1].rpm);
        }
        // The index must point at the very sample the point was made from, so the recorded rpm is
        // compared exactly, without a tolerance.
        EXPECT_EQ(point.rawRpm, run.samples[point.sample].value);
        // Leaves out the first 300 rpm and the last 200 rpm of the 2000 to 6500 rpm pull.
        if (point.rpm < 2300 || point.rpm > 6300)
            continue;
        const double expectedNm = c.torque(point.rpm) * factor;
        EXPECT_NEAR(point.engineNm, expectedNm, 0.02 * expectedNm) << "at " << point.rpm << " rpm";
        // The raw torque gets four times the tolerance of the smoothed one, since whole-rpm
        // rounding shows up strongly in the rise between neighbouring samples.
        EXPECT_NEAR(point.rawEngineNm, expectedNm, 0.08 * expectedNm) << "at " << point.rpm << " rpm";
    }

    const DynoQuality& quality = result.quality;
    const double span = run.samples.back().seconds - run.samples.front().seconds;
    // There is one interval fewer than there are samples, so the mean is the whole time span over
    // size - 1.
    EXPECT_DOUBLE_EQ(quality.meanIntervalSeconds, span / static_cast<double>(run.samples.size() - 1));
    EXPECT_NEAR(quality.meanIntervalSeconds, 0.05, 0.005);
    EXPECT_EQ(quality.rpmStep, 1);
    EXPECT_LT(quality.noiseRpm, 1.0);
    EXPECT_FALSE(quality.slip) << quality.warning;
    EXPECT_EQ(quality.warning, "");
}

// The two tick rates vary how coarse the time stamps are: a tick is 10 ms at 100 a second and
// about 16.7 ms at 60. The 0.05 s between samples is then 5 ticks or 3.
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
    std::vector<testsupport::RunRecord> records;
    // The end is included, so 0.15 s gives ticks 0, 5, 10 and 15, which is four samples, and 9 s
    // gives 181. The 100 here, in the division below and in the call to samplesOf must stay the
    // same.
    for (std::uint32_t ticks = 0; ticks <= seconds * 100; ticks += 5)
        records.push_back({ticks, std::round(rpmAt(ticks / 100.0))});
    return samplesOf(records, 100);
}

struct MissingCase {
    const char* name;
    std::function<void(Car&)> drop;
    // Compared as a whole vector, so both the names and their order must match what the analysis
    // reports.
    std::vector<std::string> missing;
};

class DynoWithoutVehicleTest : public testing::TestWithParam<MissingCase> {};

TEST_P(DynoWithoutVehicleTest, GivesTheRiseRateAndNamesWhatIsMissing)
{
    const DynoPull run = drive(atmosphericTorque, 100);
    Car car = testCar();
    // Only the car given to the analysis loses data; the run was already driven with the complete
    // one, so its true rise rates still hold.
    GetParam().drop(car);
    const DynoResult result = analyseDyno(run.samples, car, testAir());
    EXPECT_EQ(result.missing, GetParam().missing);
    ASSERT_TRUE(result.pullFound) << result.message;
    EXPECT_FALSE(result.hasPower());
    EXPECT_FALSE(result.peakPower);
    EXPECT_FALSE(result.peakTorque);
    // The mean rate over the whole pull: 6500 - 2000 = 4500 rpm, divided by the time the
    // simulation took for it.
    EXPECT_NEAR(result.rpmPerSecond, 4500 / (run.pullTopSeconds - run.pullStartSeconds), 5);
    ASSERT_FALSE(result.curve.empty());
    for (const DynoPoint& point : result.curve) {
        // Without the full vehicle data, power and torque stay at exactly zero, while the rise
        // rate is still worked out for each point.
        EXPECT_EQ(point.engineKw, 0);
        EXPECT_EQ(point.wheelNm, 0);
        if (point.rpm < 2300 || point.rpm > 6300)
            continue;
        // The true rates run parallel to the samples, so the point's sample index finds the rate
        // at the same moment.
        const double truth = run.trueRpmPerSecond[point.sample];
        EXPECT_NEAR(point.rpmPerSecond, truth, 0.02 * truth) << "at " << point.rpm << " rpm";
    }
}

// The last case swaps in an empty Car, which also covers the gear; no other case here removes it.
INSTANTIATE_TEST_SUITE_P(
    Vehicles, DynoWithoutVehicleTest,
    testing::Values(MissingCase{"NoMass", [](Car& v) { v.massKg.reset(); }, {"--mass"}},
                    MissingCase{"NoTyre", [](Car& v) { v.tyreDiameterMm.reset(); }, {"--tyre"}},
                    MissingCase{
                        "NoFinalDrive", [](Car& v) { v.finalDrive.reset(); }, {"--final-drive"}},
                    MissingCase{"Nothing",
                                [](Car& v) { v = Car{}; },
                                {"--mass", "--tyre", "--gear", "--final-drive"}}),
    test::ParamName());

// A short rpm excursion on top of the car's engine speed: up by `height` over `rise` seconds
// from `at`, back over `fall` seconds (a negative height is a dip).
Excursion bump(double at, double height, double rise, double fall)
{
    // Captures by value because the returned function outlives the parameters. With height 350,
    // rise 0.25 and fall 0.35 it reaches 350 at 0.25 s after the start, is back to 175 at 0.425 s
    // and to 0 at 0.6 s. The fall must be longer than zero, or the top would be 0 / 0.
    return [=](double t) {
        if (t < at || t > at + rise + fall)
            return 0.0;
        return t < at + rise ? height * (t - at) / rise : height * (at + rise + fall - t) / fall;
    };
}

// The recorded engine speed at a time, from the samples.
double rpmAt(const Samples& samples, double seconds)
{
    // Takes the first sample at or after the given time, without interpolating, and the last
    // sample for times beyond the end. The samples must be in time order and there must be at
    // least one.
    const auto it = std::lower_bound(samples.begin(), samples.end(), seconds,
                                     [](const Sample& s, double t) { return s.seconds < t; });
    return it == samples.end() ? samples.back().value : it->value;
}

TEST(DynoSlipTest, ASuddenJumpOfTheEngineSpeedIsWheelspin)
{
    // This undisturbed run is only there to tell when the pull starts, so that the bump can be
    // placed 2 s into it.
    const DynoPull clean = drive(turboTorque, 100, kSecondGear);
    const double at = clean.pullStartSeconds + 2.0;
    const DynoPull run = drive(turboTorque, 100, kSecondGear, {bump(at, 350, 0.25, 0.35)});
    const DynoResult result = analyseDyno(run.samples, testCar(kSecondGear), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_TRUE(result.quality.slip);
    // The slip has to be reported on the rising side of the bump: no lower than the speed 0.1 s
    // before it and no higher than the speed at its top.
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
    const DynoPull run = drive(atmosphericTorque, 100);
    // Road speed for a given engine speed goes with one over the gear ratio, so an eighth of the
    // ratio makes the same rpm rise look like eight times the acceleration.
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
    const DynoPull run = drive(atmosphericTorque, 100, kThirdGear, {{}, 3.0, 0.4});
    const DynoResult result = analyseDyno(run.samples, testCar(), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    // Had the lift split the pull, one of its ends would lie near the engine speed of the lift
    // instead of at 2000 or 6500 rpm.
    EXPECT_NEAR(result.startRpm, 2000, 30);
    EXPECT_NEAR(result.endRpm, 6500, 30);
    EXPECT_FALSE(result.quality.slip) << result.quality.warning;
    const Truth truth = truthOf(atmosphericTorque, testsupport::correctionOfAir(testAir()));
    EXPECT_NEAR(result.peakPower->engineKw, truth.peakKw, 0.02 * truth.peakKw);
    EXPECT_NEAR(result.peakPower->rpm, truth.peakKwRpm, 150);
}

TEST(DynoPullFindingTest, TheLongestRiseIsThePullNotTheFirst)
{
    // A rise of 1500 rpm, a gear change down 30 %, then a rise of 3000 rpm at 800 rpm/s.
    const Samples samples = sampled(
        [](double t) {
            // Written 2500.0 because the lambda's return type is deduced: each return must be a
            // double.
            if (t < 1)
                return 2500.0;
            if (t < 2.5)
                return 2500 + 1000 * (t - 1);
            if (t < 2.8)
                return 4000 - 4000 * (t - 2.5);
            if (t < 3.5)
                return 2800.0;
            // This rise lasts 3.75 s and gains 3000 rpm; the earlier one is steeper, at 1000
            // rpm/s, but lasts only 1.5 s. Picking the steepest rise would therefore fail the
            // test.
            if (t < 7.25)
                return 2800 + 800 * (t - 3.5);
            return 5800 - 500 * (t - 7.25);
        },
        9);
    // With no vehicle data there can be no power, so the checks rest on pullFound and the rise
    // rate.
    const DynoResult result = analyseDyno(samples, Car{}, AirSetup{});
    ASSERT_TRUE(result.pullFound) << result.message;
    // Allows one sample interval of 0.05 s and a little for rounding.
    EXPECT_NEAR(result.pullStartSeconds, 3.5, 0.051);
    EXPECT_NEAR(result.pullEndSeconds, 7.25, 0.051);
    EXPECT_NEAR(result.startRpm, 2800, 5);
    EXPECT_NEAR(result.endRpm, 5800, 5);
    EXPECT_NEAR(result.rpmPerSecond, 800, 5);
}

TEST(DynoPullFindingTest, SamplesOutOfTimeOrderAreAnalysedInTimeOrder)
{
    const DynoPull run = drive(atmosphericTorque, 60);
    Samples reversed(run.samples.rbegin(), run.samples.rend());
    const DynoResult inOrder = analyseDyno(run.samples, testCar(), testAir());
    const DynoResult result = analyseDyno(reversed, testCar(), testAir());
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_DOUBLE_EQ(result.peakPower->engineKw, inOrder.peakPower->engineKw);
    EXPECT_DOUBLE_EQ(result.peakTorque->rpm, inOrder.peakTorque->rpm);
    // The index must refer to the caller's reversed vector, not to a copy the analysis has put in
    // time order.
    for (const DynoPoint& point : result.curve)
        EXPECT_EQ(reversed[point.sample].seconds, point.seconds);
}

struct NoPullCase {
    const char* name;
    Samples samples;
    Car vehicle;
    const char* message;
};

class DynoNoPullTest : public testing::TestWithParam<NoPullCase> {};

TEST_P(DynoNoPullTest, SaysWhyThereIsNothingToShow)
{
    const NoPullCase& c = GetParam();
    const DynoResult result = analyseDyno(c.samples, c.vehicle, AirSetup{});
    // The whole text is compared, so rewording a message in the analysis means changing the table
    // below too.
    EXPECT_EQ(result.message, c.message);
    EXPECT_FALSE(result.pullFound);
    EXPECT_FALSE(result.hasPower());
    EXPECT_TRUE(result.curve.empty());
    EXPECT_FALSE(result.peakPower);
}

Car withLoss(double percent)
{
    // Starts from the complete test car, so the loss is the only thing that differs from a valid
    // set-up.
    Car car = testCar();
    car.drivetrainLossPercent = percent;
    return car;
}

// Each run isolates one reason. Idle swings by only 3 rpm in all, far below the 200 rpm needed,
// and OnlyFalling goes from 6000 down to 2500 rpm. WholeLoss rises by 3500 rpm, enough for a pull,
// so the refusal comes from the loss of 100 %.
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
                               withLoss(100), "drivetrain-loss must be from 0 to 50 %, not 100"}),
    test::ParamName());

} // namespace
} // namespace quillon::analysis
