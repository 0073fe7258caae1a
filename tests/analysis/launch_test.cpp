// The timeslip of standing starts against the launches they were recorded from: vehicles from a
// heavy van to a superbike, with and without a take-up of the drive, gear changes, speeds past
// the 255 km/h the recording can hold, sampled 10 to 25 times a second at 60 and 100 ticks a
// second with jitter, lost samples and a wobbling sensor.

#include "analysis/runs/acceleration.h"
#include "analysis/runs/launchstart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/launchsim.h"
#include "tests/support/timeslipfigures.h"

namespace quillon::analysis {
namespace {

using testsupport::DistanceTruth;
using testsupport::IntervalTruth;
using testsupport::kDistances;
using testsupport::kFootMetres;
using testsupport::kIntervals;
using testsupport::Launch;
using testsupport::LaunchRecording;
using testsupport::LaunchSetup;
using testsupport::Sampling;
using testsupport::Takeup;

// A speed the recording shows as 255 km/h: at or above this.
constexpr double kCeilingFromKmh = 254.5;

struct LaunchCase {
    std::string name;
    LaunchSetup setup;
    Sampling sampling;
};

LaunchSetup withTakeup(LaunchSetup setup, Takeup takeup, double seconds)
{
    setup.takeup = takeup;
    setup.takeupSeconds = seconds;
    return setup;
}

// A vehicle of a table, by name.
struct Vehicle {
    const char* name;
    LaunchSetup setup;
};

// A launch recorded 20 times a second at 100 ticks, with the samples lost from lostBefore seconds
// before its first movement to lostAfter after it; and the moment of that movement.
struct LostStart {
    LaunchRecording rec;
    double start = 0;
};

LostStart recordedWithLostStart(const Launch& launch, double lostBefore, double lostAfter)
{
    LostStart lost{testsupport::recordLaunch(launch, {100, 20, 1, 0, 0}), 0};
    lost.start = lost.rec.motionZero + launch.movingFrom();
    std::erase_if(lost.rec.samples, [&](const Sample& sample) {
        return sample.seconds > lost.start - lostBefore && sample.seconds < lost.start + lostAfter;
    });
    return lost;
}

// The table: each vehicle with the take-up of its kind, some also without one or with an
// S-shaped one, each recorded at several rates, phases and seeds.
std::vector<LaunchCase> launchCases()
{
    const Vehicle vehicles[] = {
        {"compact", testsupport::compactCar()},
        {"compact without take-up", withTakeup(testsupport::compactCar(), Takeup::Instant, 0)},
        {"compact quick take-up", withTakeup(testsupport::compactCar(), Takeup::Linear, 0.15)},
        {"sports car", testsupport::sportsCar()},
        {"sports car without take-up", withTakeup(testsupport::sportsCar(), Takeup::Instant, 0)},
        {"sports car S-shaped take-up", withTakeup(testsupport::sportsCar(), Takeup::Smooth, 0.3)},
        {"super car", testsupport::superCar()},
        {"motorbike", testsupport::motorbike()},
        {"heavy van", testsupport::heavyVan()},
    };
    const struct {
        const char* name;
        Sampling sampling;
    } samplings[] = {
        {"10/s at 100", {100, 10, 2, 0, 0}},
        {"12/s at 60 with drop-outs", {60, 12, 1, 0.06, 0}},
        {"20/s at 100", {100, 20, 1, 0, 0}},
        {"20/s at 60 with a wobble", {60, 20, 1, 0.03, 0.15}},
        {"25/s at 100 with drop-outs", {100, 25, 1, 0.08, 0}},
    };
    std::vector<LaunchCase> cases;
    std::uint32_t seed = 1;
    for (const auto& vehicle : vehicles) {
        for (const auto& sampling : samplings) {
            for (int draw = 0; draw < 3; ++draw, ++seed) {
                LaunchCase c{std::string(vehicle.name) + ", " + sampling.name + ", draw " + std::to_string(draw),
                             vehicle.setup, sampling.sampling};
                c.sampling.seed = seed;
                c.sampling.phaseSeconds = 0.031 * draw;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

// A case driven, recorded and timed, without and with rollout; made once for all the tests.
// The truth is kept figure by figure, in the order of kIntervals and kDistances.
struct Timeslip {
    std::string name;
    std::array<AccelerationResult, 2> results; // without rollout, with it
    std::array<std::array<testsupport::LaunchTimes, kIntervals.size()>, 2> intervals;
    std::array<std::array<testsupport::LaunchDistance, kDistances.size()>, 2> distances;
    double topKmh = 0;
};

const std::vector<Timeslip>& timeslips()
{
    static const std::vector<Timeslip> all = [] {
        std::vector<Timeslip> made;
        for (const LaunchCase& c : launchCases()) {
            const Launch launch(c.setup);
            const LaunchRecording rec = testsupport::recordLaunch(launch, c.sampling);
            Timeslip slip{c.name, {analyseAcceleration(rec.samples, false), analyseAcceleration(rec.samples, true)},
                          {}, {}, launch.topKmh()};
            for (std::size_t r = 0; r < 2; ++r) {
                for (std::size_t i = 0; i < kIntervals.size(); ++i)
                    slip.intervals[r][i] = launch.interval(kIntervals[i].fromKmh, kIntervals[i].toKmh, r == 1);
                for (std::size_t i = 0; i < kDistances.size(); ++i)
                    slip.distances[r][i] = launch.distance(kDistances[i].metres, r == 1);
            }
            made.push_back(std::move(slip));
        }
        return made;
    }();
    return all;
}

// One figure against its truth: the error of the time, and what the analysis said of it.
struct Timed {
    std::string what;
    double error = 0;
    double uncertainty = 0;
    double tolerance = 0; // the larger of 0.05 s and 0.5 % of the true time
    bool fromStandstill = false;

    bool within() const { return std::abs(error) <= tolerance; }
    bool held() const { return std::abs(error) <= uncertainty; }
};

// Every figure of every case whose truth has a time, with and without rollout.
std::vector<Timed> timedFigures()
{
    std::vector<Timed> all;
    for (const Timeslip& c : timeslips()) {
        for (bool rollout : {false, true}) {
            const AccelerationResult& result = c.results[rollout ? 1 : 0];
            EXPECT_TRUE(result.timed()) << c.name;
            const std::string label = c.name + (rollout ? ", rollout" : "");
            const auto add = [&](const std::string& name, std::optional<double> truth, std::optional<double> seconds,
                                 double uncertainty, bool fromStandstill) {
                if (!truth)
                    return;
                EXPECT_TRUE(seconds.has_value()) << label << ": " << name;
                if (seconds)
                    all.push_back({label + ": " + name, *seconds - *truth, uncertainty,
                                   std::max(0.05, 0.005 * *truth), fromStandstill && !rollout});
            };
            for (std::size_t i = 0; i < kIntervals.size(); ++i) {
                const IntervalTruth& truth = kIntervals[i];
                const IntervalFigure* figure = result.interval(truth.name);
                add(truth.name, c.intervals[rollout ? 1 : 0][i].seconds, figure->seconds, figure->uncertaintySeconds,
                    truth.fromKmh == 0);
            }
            for (std::size_t i = 0; i < kDistances.size(); ++i) {
                const DistanceTruth& truth = kDistances[i];
                const DistanceFigure* figure = result.distance(truth.name);
                const testsupport::LaunchDistance& at = c.distances[rollout ? 1 : 0][i];
                if (at.fastestBeforeKmh < kCeilingFromKmh)
                    add(truth.name, at.seconds, figure->seconds, figure->uncertaintySeconds, true);
            }
        }
    }
    return all;
}

double share(const std::vector<Timed>& figures, bool (Timed::*test)() const)
{
    const auto count = std::count_if(figures.begin(), figures.end(), [&](const Timed& f) { return (f.*test)(); });
    return static_cast<double>(count) / static_cast<double>(figures.size());
}

// The stated uncertainty holds the true time for at least 95 % of the figures over the table,
// and where it misses, it misses by at most 0.05 s (a gear change just at the speed, sampled 10
// times a second).
TEST(LaunchTimingTest, StatedUncertaintiesHoldTheTruth)
{
    const std::vector<Timed> figures = timedFigures();
    ASSERT_GT(figures.size(), 1000u);
    EXPECT_GE(share(figures, &Timed::held), 0.95);
    for (const Timed& figure : figures)
        EXPECT_LE(std::abs(figure.error), figure.uncertainty + 0.05) << figure.what;
}

// Within the larger of 0.05 s and 0.5 %: nine in ten of the times between two speeds and of
// those clocked from the first foot (the rest where a gear change falls on the speed); three in
// four of those from the moment of the first movement, which whole km/h cannot always tell apart
// from a launch without a take-up: one in seven of these figures has a twin, the same car with
// the other take-up recorded reading for reading alike, whose start lies so far off that no one
// start is within the tolerance of both (see
// LaunchesTheReadingsCannotTellApartAreBothHeldByTheStatedUncertainty). Every time outside its
// tolerance is within its stated uncertainty, but for at most 0.05 s.
TEST(LaunchTimingTest, TimesAreWithinTheirTolerance)
{
    std::vector<Timed> clocked;
    std::vector<Timed> fromMovement;
    for (const Timed& figure : timedFigures())
        (figure.fromStandstill ? fromMovement : clocked).push_back(figure);
    EXPECT_GE(share(clocked, &Timed::within), 0.9);
    EXPECT_GE(share(fromMovement, &Timed::within), 0.75);
    for (const std::vector<Timed>* figures : {&clocked, &fromMovement})
        for (const Timed& figure : *figures)
            EXPECT_LE(std::abs(figure.error), std::max(figure.tolerance, figure.uncertainty) + 0.05) << figure.what;
}

// The trap speed is the mean over the last 66 ft before the mark, within 1 km/h of the truth; 60 ft,
// shorter than the trap, has none. The speed at the mark is beside it, within 1.25 km/h (a gear
// change just before the mark stalls the speed for a moment, which the trace rounds off).
TEST(LaunchTimingTest, TrapSpeedsAreTheMeanOverTheLast66Feet)
{
    int traps = 0;
    for (const Timeslip& c : timeslips()) {
        const AccelerationResult& result = c.results[0];
        for (std::size_t i = 0; i < kDistances.size(); ++i) {
            const DistanceTruth& truth = kDistances[i];
            SCOPED_TRACE(c.name + ": " + truth.name);
            const testsupport::LaunchDistance& at = c.distances[0][i];
            const DistanceFigure* figure = result.distance(truth.name);
            if (!at.seconds || at.fastestBeforeKmh >= kCeilingFromKmh)
                continue;
            ASSERT_TRUE(figure->kmhAtMark.has_value());
            EXPECT_NEAR(*figure->kmhAtMark, *at.atMarkKmh, 1.25);
            ASSERT_EQ(figure->kmh.has_value(), at.trapKmh.has_value());
            if (at.trapKmh) {
                EXPECT_NEAR(*figure->kmh, *at.trapKmh, 1.0);
                ++traps;
            }
        }
    }
    EXPECT_GT(traps, 300);
}

// A speed of 255 km/h is not a measurement: what needs speeds there is null with its reason,
// what comes before is timed, and the top speed is not known.
TEST(LaunchTimingTest, SpeedsAtTheCeilingAreNotMeasured)
{
    int ceilings = 0;
    for (const Timeslip& c : timeslips()) {
        const AccelerationResult& result = c.results[0];
        SCOPED_TRACE(c.name);
        if (c.topKmh >= kCeilingFromKmh + 1 || c.topKmh < kCeilingFromKmh - 1) {
            EXPECT_EQ(result.topSpeedAtCeiling, c.topKmh >= kCeilingFromKmh);
        }
        for (std::size_t i = 0; i < kDistances.size(); ++i) {
            const DistanceTruth& truth = kDistances[i];
            SCOPED_TRACE(truth.name);
            const testsupport::LaunchDistance& at = c.distances[0][i];
            const DistanceFigure* figure = result.distance(truth.name);
            if (!at.seconds) {
                EXPECT_FALSE(figure->seconds.has_value());
            } else if (at.fastestBeforeKmh >= kCeilingFromKmh) {
                ++ceilings;
                EXPECT_FALSE(figure->seconds.has_value());
                EXPECT_FALSE(figure->kmh.has_value());
                EXPECT_EQ(figure->limit, FigureLimit::Ceiling);
                EXPECT_EQ(limitText(figure->limit), "not measurable above 255 km/h");
            } else if (at.fastestBeforeKmh < kCeilingFromKmh - 3) {
                EXPECT_TRUE(figure->seconds.has_value());
                EXPECT_EQ(figure->limit, FigureLimit::None);
            }
        }
    }
    EXPECT_GT(ceilings, 10);
}

// Samples lost around the start (the handheld busy for a moment): the car began to move well
// before the first moving reading, and the gap says only that it was after the last 0 km/h one.
// The start is still placed within its stated uncertainty, and that no wider than the take-ups
// of up to 0.3 s leave where the readings after the gap fix the even part of the launch.
TEST(LaunchTimingTest, StartsAcrossLostSamplesAreHeldByTheirUncertainty)
{
    const Vehicle vehicles[] = {
        {"heavy van", testsupport::heavyVan()},
        {"sports car", testsupport::sportsCar()},
        {"compact without take-up", withTakeup(testsupport::compactCar(), Takeup::Instant, 0)},
    };
    constexpr double kLostBeforeSeconds = 0.5;
    for (const auto& [name, setup] : vehicles) {
        const Launch launch(setup);
        for (double lostAfter : {0.2, 0.5, 1.0}) {
            SCOPED_TRACE(std::string(name) + ", lost until " + std::to_string(lostAfter) + " s");
            const auto [rec, start] = recordedWithLostStart(launch, kLostBeforeSeconds, lostAfter);
            const AccelerationResult result = analyseAcceleration(rec.samples, false);
            ASSERT_TRUE(result.timed());
            EXPECT_NEAR(result.startSeconds, start, result.startUncertaintySeconds);
            EXPECT_LE(result.startUncertaintySeconds, 0.2);
        }
    }
}

// Two launches of one car, one whose drive comes in evenly over a take-up T and one without a
// take-up that begins to move about T/2 later, go at the same speed from the end of the take-up
// on, and differ before it by at most an eighth of the acceleration times T, well under a km/h.
// Where no sample falls into the few hundredths of a second in which the two round differently,
// their recordings are the same reading for reading: nothing can tell which of the two starts is
// the true one (with T = 0.3 s no single start is within 0.05 s of both), and the stated
// uncertainty, which must hold each one's own start, holds both. Each pair is recorded where the
// two recordings are the same.
TEST(LaunchTimingTest, LaunchesTheReadingsCannotTellApartAreBothHeldByTheStatedUncertainty)
{
    const struct {
        const char* name;
        LaunchSetup setup;
        double takeupSeconds;
        Sampling sampling;
    } pairs[] = {
        {"compact, 0.3 s, 20/s at 100", testsupport::compactCar(), 0.3, {100, 20, 1, 0, 0, 1.5, 0.06, 1}},
        {"heavy van, 0.3 s, 10/s at 100", testsupport::heavyVan(), 0.3, {100, 10, 2, 0, 0, 1.5, 0.02, 1}},
        {"heavy van, 0.3 s, 20/s at 60", testsupport::heavyVan(), 0.3, {60, 20, 1, 0, 0, 1.5, 0.01, 1}},
        {"sports car, 0.2 s, 25/s at 100 with drop-outs", testsupport::sportsCar(), 0.2,
         {100, 25, 1, 0.08, 0, 1.5, 0.1, 1}},
        {"compact, 0.15 s, 12/s at 60 with drop-outs", testsupport::compactCar(), 0.15,
         {60, 12, 1, 0.06, 0, 1.5, 0.005, 1}},
    };
    for (const auto& [name, setup, takeupSeconds, sampling] : pairs) {
        SCOPED_TRACE(name);
        // Both lift off at the same speed, so that they stay alike to the end of the recording.
        LaunchSetup taken = withTakeup(setup, Takeup::Linear, takeupSeconds);
        taken.liftKmh = 100;
        const LaunchSetup sudden = withTakeup(taken, Takeup::Instant, 0);
        const Launch withTakeupLaunch(taken);
        const Launch withoutTakeupLaunch(sudden);
        // The one without a take-up begins later by what gives it the same speed past the take-up.
        Sampling later = sampling;
        later.phaseSeconds += *withTakeupLaunch.timeAtKmh(30) - *withoutTakeupLaunch.timeAtKmh(30);
        const LaunchRecording recorded = testsupport::recordLaunch(withTakeupLaunch, sampling);
        const LaunchRecording twin = testsupport::recordLaunch(withoutTakeupLaunch, later);
        ASSERT_EQ(recorded.records.size(), twin.records.size());
        for (std::size_t i = 0; i < recorded.records.size(); ++i) {
            ASSERT_EQ(recorded.records[i].ticks, twin.records[i].ticks) << "sample " << i;
            ASSERT_EQ(recorded.records[i].value, twin.records[i].value) << "sample " << i;
        }
        const double start = recorded.motionZero + withTakeupLaunch.movingFrom();
        const double twinStart = twin.motionZero + withoutTakeupLaunch.movingFrom();
        EXPECT_NEAR(twinStart - start, takeupSeconds / 2, 0.01);
        const AccelerationResult result = analyseAcceleration(recorded.samples, false);
        ASSERT_TRUE(result.timed());
        EXPECT_NEAR(result.startSeconds, start, result.startUncertaintySeconds);
        EXPECT_NEAR(result.startSeconds, twinStart, result.startUncertaintySeconds);
    }
}

// A gentle clutch takes up the drive over 0.4 s, longer than a hard launch's 0.1-0.3 s. Its
// first readings look like those of a later launch with a shorter take-up, and the stated
// uncertainty of the start must hold its true start all the same.
TEST(LaunchTimingTest, TheStartOfAGentleTakeUpIsHeldByItsUncertainty)
{
    const struct {
        const char* name;
        LaunchSetup setup;
    } cars[] = {
        {"compact", testsupport::compactCar()},
        {"sports car", testsupport::sportsCar()},
        {"heavy van", testsupport::heavyVan()},
    };
    for (const auto& [name, setup] : cars) {
        const Launch launch(withTakeup(setup, Takeup::Linear, 0.4));
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed));
            const Sampling sampling{seed % 2 == 0 ? 60u : 100u, 20, 1, 0, 0, 1.5, 0.013 * seed, seed};
            const LaunchRecording rec = testsupport::recordLaunch(launch, sampling);
            const AccelerationResult result = analyseAcceleration(rec.samples, false);
            ASSERT_TRUE(result.timed());
            EXPECT_NEAR(result.startSeconds, rec.motionZero + launch.movingFrom(), result.startUncertaintySeconds);
        }
    }
}

// Samples lost around the start, and the first readings after the gap thrown up by wheelspin (the
// driven wheels, which the speed is read from, turning faster than the car moves, the excess
// dying away as the tyres bite): the launch model explains them only with the readings widened
// well past their rounding, or not at all and the start is placed from a line through the first
// readings. Either way the readings say only that the car began to move about the gap, and the
// stated uncertainty covers it from the start placed, though not twice over.
TEST(LaunchTimingTest, StartsThroughWheelspinAfterLostSamplesAreHeldByTheirUncertainty)
{
    const Vehicle vehicles[] = {
        {"sports car", testsupport::sportsCar()},
        {"super car", testsupport::superCar()},
        {"motorbike", testsupport::motorbike()},
    };
    constexpr double kLostBeforeSeconds = 0.5;
    constexpr double kSpinSeconds = 1.0;
    int unexplained = 0;
    for (const auto& [name, setup] : vehicles) {
        const Launch launch(setup);
        for (double lostAfter : {0.6, 1.5, 3.0}) {
            for (double spinKmh : {10.0, 16.0}) {
                SCOPED_TRACE(std::string(name) + ", lost until " + std::to_string(lostAfter) + " s, spin " +
                             std::to_string(spinKmh) + " km/h");
                auto [rec, start] = recordedWithLostStart(launch, kLostBeforeSeconds, lostAfter);
                const double resumed = start + lostAfter;
                for (Sample& sample : rec.samples) {
                    const double into = sample.seconds - resumed;
                    if (into >= 0 && into < kSpinSeconds)
                        sample.value = std::round(sample.value + spinKmh * (1 - into / kSpinSeconds));
                }
                const auto firstMoving = static_cast<std::size_t>(
                    std::find_if(rec.samples.begin(), rec.samples.end(),
                                 [](const Sample& sample) { return sample.value > 0; }) -
                    rec.samples.begin());
                const LaunchStart model =
                    placeLaunch(rec.samples, firstMoving, rec.samples.size(), kFootMetres);
                // Readings off by more than their rounding: no sensor's wobble explains them.
                ASSERT_TRUE(!model.placed || model.slackKmh >= 0.5);
                unexplained += model.placed ? 0 : 1;
                const AccelerationResult result = analyseAcceleration(rec.samples, false);
                ASSERT_TRUE(result.timed());
                EXPECT_NEAR(result.startSeconds, start, result.startUncertaintySeconds);
                const double gap = rec.samples[firstMoving].seconds - rec.samples[firstMoving - 1].seconds;
                EXPECT_LE(result.startUncertaintySeconds, 2 * gap);
            }
        }
    }
    EXPECT_GT(unexplained, 3);
}

// The handheld paused while the car stood, and lost the first of the launch as well: the start
// lies anywhere from the last 0 km/h reading, long before, to the first moving one. It is still
// placed within its stated uncertainty, and in a time that does not grow with the pause.
TEST(LaunchTimingTest, StartsAfterALongPauseArePlacedInBoundedTime)
{
    const Launch launch(testsupport::compactCar());
    for (double pause : {60.0, 86400.0}) {
        SCOPED_TRACE("paused for " + std::to_string(pause) + " s");
        auto [rec, start] = recordedWithLostStart(launch, 0.5, 0.3);
        for (Sample& sample : rec.samples) {
            if (sample.seconds < start)
                sample.seconds -= pause;
        }
        const auto began = std::chrono::steady_clock::now();
        const AccelerationResult result = analyseAcceleration(rec.samples, true);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        ASSERT_TRUE(result.timed());
        EXPECT_NEAR(result.startSeconds, start, result.startUncertaintySeconds);
        // The readings after the pause rise, and fix the launch as closely as without it.
        EXPECT_LE(result.startUncertaintySeconds, 0.2);
        // A few milliseconds of work; a grid of starts over the whole day's pause takes more than a
        // minute.
        EXPECT_LT(took.count(), 10);
    }
}
} // namespace
} // namespace quillon::analysis
