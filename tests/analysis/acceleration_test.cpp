#include "analysis/runs/acceleration.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/recording.h"
#include "recording/runreader.h"
#include "tests/paramname.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"
#include "tests/support/timeslipfigures.h"

namespace quillon::analysis {
namespace {

using testsupport::counterBase;
using testsupport::DistanceTruth;
using testsupport::IntervalTruth;
using testsupport::kDistances;
using testsupport::kFootMetres;
using testsupport::kIntervals;
using testsupport::kSpeedSampleInterval;
using testsupport::Motion;
using testsupport::rollingRun;
using testsupport::sampleSpeed;
using testsupport::SpeedRun;
using testsupport::standingRun;

// Phases of a motion's start against the samples, across one sample interval.
std::vector<double> phases()
{
    std::vector<double> all;
    for (int i = 0; i < 25; ++i)
        all.push_back(0.004 * i);
    return all;
}

// What whole km/h leave at one end of an interval: 0.03 s plus the time the car takes there to
// gain a quarter of a km/h.
double endTolerance(const Motion& m, double motionTime)
{
    return 0.03 + 0.25 / 3.6 / accelerationAt(m, motionTime);
}
// A standing start is as good as the readings can place it, which is what its stated
// uncertainty says; a launch without a take-up of the drive leaves that at most this. Clocked
// from the first foot, the time is placed far better.
constexpr double kWidestStartSeconds = 0.16;
double originTolerance(const AccelerationResult& result)
{
    EXPECT_LE(result.startUncertaintySeconds, kWidestStartSeconds);
    return result.rolloutApplied ? result.rolloutUncertaintySeconds : result.startUncertaintySeconds;
}
constexpr double kDistanceSeconds = 0.08;
constexpr double kDistanceKmh = 2;
constexpr double kTrapMetres = 66 * kFootMetres;

// Checks every figure of result against the motion, timed from motion time `startTime` (0 for
// a standing run) less `rollout` seconds: each one the motion reaches within the recording
// (until motion time `until`) within its tolerance and its own stated uncertainty, every other
// one absent.
void expectFigures(const AccelerationResult& result, const Motion& m, bool standing, double startTime,
                   double until, double rollout)
{
    const double topKmh = speedAt(m, until) * 3.6;
    const double startKmh = speedAt(m, startTime) * 3.6;
    for (const IntervalTruth& truth : kIntervals) {
        SCOPED_TRACE(truth.name);
        const IntervalFigure* figure = result.interval(truth.name);
        ASSERT_NE(figure, nullptr);
        const bool fromStart = truth.fromKmh == 0;
        const bool measurable = fromStart ? standing : startKmh < truth.fromKmh;
        if (!measurable || truth.toKmh >= topKmh) {
            EXPECT_FALSE(figure->seconds.has_value());
            continue;
        }
        ASSERT_TRUE(figure->seconds.has_value());
        const double toTime = timeAtSpeed(m, truth.toKmh / 3.6);
        const double fromTime = fromStart ? rollout : timeAtSpeed(m, truth.fromKmh / 3.6);
        const double tolerance =
            endTolerance(m, toTime) + (fromStart ? originTolerance(result) : endTolerance(m, fromTime));
        const double error = *figure->seconds - (toTime - fromTime);
        EXPECT_LE(std::abs(error), tolerance) << "seconds " << *figure->seconds;
        EXPECT_LE(std::abs(error), figure->uncertaintySeconds);
        EXPECT_LE(figure->uncertaintySeconds, 2 * tolerance);
    }
    const double covered = distanceAt(m, until) - distanceAt(m, startTime);
    for (const DistanceTruth& truth : kDistances) {
        SCOPED_TRACE(truth.name);
        const DistanceFigure* figure = result.distance(truth.name);
        ASSERT_NE(figure, nullptr);
        if (truth.metres >= covered) {
            EXPECT_FALSE(figure->seconds.has_value());
            EXPECT_FALSE(figure->kmh.has_value());
            EXPECT_FALSE(figure->kmhAtMark.has_value());
            continue;
        }
        ASSERT_TRUE(figure->seconds.has_value());
        ASSERT_TRUE(figure->kmhAtMark.has_value());
        const double at = timeAtDistance(m, distanceAt(m, startTime) + truth.metres);
        const double error = *figure->seconds - (at - startTime - rollout);
        EXPECT_LE(std::abs(error), kDistanceSeconds + originTolerance(result)) << "seconds " << *figure->seconds;
        EXPECT_NEAR(*figure->kmhAtMark, speedAt(m, at) * 3.6, kDistanceKmh);
        EXPECT_LE(std::abs(error), figure->uncertaintySeconds);
        EXPECT_LE(std::abs(*figure->kmhAtMark - speedAt(m, at) * 3.6), figure->uncertaintyKmh);
        // The trap: the mean speed over the last 66 ft before the mark; none for 60 ft.
        ASSERT_EQ(figure->kmh.has_value(), truth.metres > kTrapMetres);
        if (figure->kmh) {
            const double entry = timeAtDistance(m, distanceAt(m, startTime) + truth.metres - kTrapMetres);
            EXPECT_NEAR(*figure->kmh, kTrapMetres / (at - entry) * 3.6, 1.0);
        }
    }
}

Motion constant(double acceleration)
{
    return testsupport::constantMotion(acceleration);
}
Motion exponential(double topKmh, double tau)
{
    return testsupport::exponentialMotion(topKmh, tau);
}

struct RunCase {
    std::string name;
    Motion motion;
    std::uint32_t ticksPerSecond = 100;
    bool standing = true;
    double from = 0;  // rolling: the motion time of the first sample
    double until = 0; // the motion time of the last sample
};

std::vector<RunCase> runCases()
{
    std::vector<RunCase> cases;
    for (std::uint32_t rate : {100u, 60u}) {
        const std::string at = " at " + std::to_string(rate) + " ticks";
        // 3 m/s² to 227 km/h: every figure, 60-130 mph ending half a second before the last sample.
        cases.push_back({"constant 3 standing" + at, constant(3), rate, true, 0, 21});
        // A top of 250 km/h in 11 s: 200 km/h at 1.26 m/s², where one km/h takes 0.22 s.
        cases.push_back({"exponential 250 standing" + at, exponential(250, 11), rate, true, 0, 30});
        // A gentle 2 m/s² to 150 km/h: nothing to 200 km/h or 130 mph, but the quarter mile. The
        // car may creep up to 0.07 s before its last 0 km/h sample, the most of these launches.
        cases.push_back({"constant 2 standing" + at, constant(2), rate, true, 0, 20.8});
        // A top of 180 km/h: 200 km/h and 130 mph are never reached, 1/4 mile is.
        cases.push_back({"exponential 180 standing" + at, exponential(180, 8), rate, true, 0, 30});
        // A slow approach to a top of 215 km/h: 200 km/h at 0.42 m/s² and 130 mph at 0.16 m/s², where
        // a km/h reading holds for 0.7 s and 1.7 s.
        cases.push_back({"exponential 215 standing" + at, exponential(215, 10), rate, true, 0, 40});
        // From 32 km/h: no figure from 0; the others, and the distances from the first sample.
        cases.push_back({"constant 3 rolling" + at, constant(3), rate, false, 3, 21});
        cases.push_back({"exponential 250 rolling" + at, exponential(250, 11), rate, false, 2.5, 30});
        // From 110 km/h: 60-130 mph and 0-x cannot be timed, 100-200 km/h neither.
        cases.push_back(
            {"exponential 250 rolling from 110" + at, exponential(250, 11), rate, false, 6.4, 30});
    }
    return cases;
}

class AccelerationRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(AccelerationRunTest, FiguresMatchTheKnownMotion)
{
    const RunCase& c = GetParam();
    const Motion& m = c.motion;
    for (double phase : phases()) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        const double startTime = c.standing ? 0 : c.from + phase;
        const SpeedRun rec = c.standing ? standingRun(m, c.ticksPerSecond, phase, c.until)
                                         : rollingRun(m, c.ticksPerSecond, startTime, c.until);
        const AccelerationResult result = analyseAcceleration(rec.samples, false);
        ASSERT_TRUE(result.timed()) << problemText(result.problem);
        EXPECT_FALSE(result.rolloutApplied);
        if (c.standing) {
            EXPECT_EQ(result.start, StartKind::Standstill);
            EXPECT_NEAR(result.startSeconds, rec.motionZero, originTolerance(result));
            EXPECT_EQ(result.startKmh, 0);
        } else {
            EXPECT_EQ(result.start, StartKind::Rolling);
            EXPECT_EQ(result.startSeconds, rec.samples.front().seconds);
            // As at the end of an interval: a quarter of a km/h and 0.03 s of the car's rise.
            EXPECT_NEAR(result.startKmh, speedAt(m, startTime) * 3.6,
                        0.25 + 0.03 * 3.6 * accelerationAt(m, startTime));
        }
        // The last sample is at most a sample interval and its jitter before `until`.
        EXPECT_NEAR(result.topSpeedKmh, speedAt(m, c.until) * 3.6,
                    0.5 + 0.112 * 3.6 * accelerationAt(m, c.until));
        EXPECT_NEAR(result.sampleIntervalSeconds, kSpeedSampleInterval, 0.02);
        expectFigures(result, m, c.standing, startTime, c.until, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(KnownMotions, AccelerationRunTest, ::testing::ValuesIn(runCases()),
                         test::ParamName());

// Rollout: the figures timed from a standstill lose the time of the first foot, the others keep
// their values, and a rolling run has nothing to subtract.
TEST(AccelerationRolloutTest, SubtractsTheTimeOfTheFirstFoot)
{
    const struct {
        const char* name;
        Motion motion;
        double until;
    } motions[] = {{"constant 3", constant(3), 21}, {"exponential 250", exponential(250, 11), 30}};
    for (const auto& [name, m, until] : motions) {
        for (std::uint32_t rate : {100u, 60u}) {
            for (double phase : phases()) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate) + " phase " +
                             std::to_string(phase));
                const SpeedRun rec = standingRun(m, rate, phase, until);
                const AccelerationResult plain = analyseAcceleration(rec.samples, false);
                const AccelerationResult rolled = analyseAcceleration(rec.samples, true);
                ASSERT_TRUE(rolled.timed());
                ASSERT_TRUE(rolled.rolloutApplied);
                const double firstFoot = timeAtDistance(m, kFootMetres);
                EXPECT_NEAR(rolled.startSeconds + rolled.rolloutSeconds, rec.motionZero + firstFoot,
                            rolled.rolloutUncertaintySeconds);
                expectFigures(rolled, m, true, 0, until, firstFoot);
                // Between two speeds the clock does not depend on where it started.
                for (const char* between : {"60-130 mph", "100-200 km/h"})
                    EXPECT_EQ(rolled.interval(between)->seconds, plain.interval(between)->seconds) << between;
                EXPECT_EQ(rolled.startSeconds, plain.startSeconds);
            }
        }
    }
    const SpeedRun rolling = rollingRun(constant(3), 100, 3, 21);
    const AccelerationResult plain = analyseAcceleration(rolling.samples, false);
    const AccelerationResult rolled = analyseAcceleration(rolling.samples, true);
    EXPECT_FALSE(rolled.rolloutApplied);
    EXPECT_EQ(rolled.rolloutSeconds, 0);
    for (std::size_t i = 0; i < kDistanceCount; ++i)
        EXPECT_EQ(rolled.distances[i].seconds, plain.distances[i].seconds) << plain.distances[i].name;
}

// A run as recorded in the street: the car stands with the handheld running, creeps a metre,
// stands again, pulls at 3 m/s² to 115 km/h, brakes at 8 m/s² to a stop and stands. The creep
// is not the start, and what is reached only while braking (1/8 mile at 201 m, after 170 m of
// acceleration) is not a figure of the run.
TEST(AccelerationRunShapeTest, IdleCreepAndStopAroundTheRun)
{
    const Motion pull = constant(3);
    const double topSpeed = 115 / 3.6;
    const double pullEnd = topSpeed / pull.acceleration;
    constexpr double kBraking = 8;
    for (std::uint32_t rate : {100u, 60u}) {
        for (double phase : phases()) {
            SCOPED_TRACE(std::to_string(rate) + " ticks, phase " + std::to_string(phase));
            const double base = counterBase(rate);
            const double creep = base + 1.0;
            const double zero = base + 3.0 + phase;
            const auto kmhAt = [&](double s) {
                if (s > creep && s < creep + 0.8)
                    return 2.4 * (1 - std::abs(s - creep - 0.4) / 0.4);
                const double t = s - zero;
                if (t < pullEnd)
                    return speedAt(pull, t) * 3.6;
                return (topSpeed - kBraking * (t - pullEnd)) * 3.6;
            };
            const double stop = zero + pullEnd + topSpeed / kBraking;
            const Samples samples = sampleSpeed(kmhAt, rate, base, stop + 2).samples;
            const AccelerationResult result = analyseAcceleration(samples, false);
            ASSERT_TRUE(result.timed());
            EXPECT_EQ(result.start, StartKind::Standstill);
            EXPECT_NEAR(result.startSeconds, zero, originTolerance(result));
            // The sample nearest the peak is at most 0.062 s from it, on the braking side at worst.
            EXPECT_NEAR(result.topSpeedKmh, 115, 0.5 + 0.062 * kBraking * 3.6);
            expectFigures(result, pull, true, 0, pullEnd, 0);
        }
    }
}

// A standing start through the gears, recorded until 170 km/h: at each change the drive is cut
// for half a second and the speed dips. The dips neither end the run nor move its figures, each
// within the tolerance of the car's acceleration where the motion reaches it.
TEST(AccelerationRunShapeTest, GearChangesNeitherEndTheRunNorMoveItsFigures)
{
    constexpr double kTopKmh = 170;
    testsupport::GearRunSetup setup{testsupport::atmosphericTorque, testsupport::testCar(),
                                    testsupport::testAir(), {3.3, 1.9, 1.3, 1.0}};
    setup.clutchSeconds = 0;
    setup.untilKmh = kTopKmh;
    setup.coastSeconds = 0;
    const testsupport::GearRun motion(setup);
    ASSERT_EQ(motion.shiftTimes().size(), 3u);
    const auto accelerationAt = [&](double t) {
        const double from = std::max(0.0, t - 0.01);
        return (motion.speedAt(t + 0.01) - motion.speedAt(from)) / (t + 0.01 - from);
    };
    // As for a known motion: 0.03 s and the time to gain a quarter of a km/h there.
    const auto tolerance = [&](double t) { return 0.03 + 0.25 / 3.6 / accelerationAt(t); };
    for (double phase : phases()) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        const SpeedRun rec =
            standingRun([&](double t) { return motion.speedAt(t); }, 100, phase, motion.seconds());
        const AccelerationResult result = analyseAcceleration(rec.samples, false);
        ASSERT_TRUE(result.timed());
        EXPECT_EQ(result.start, StartKind::Standstill);
        EXPECT_NEAR(result.startSeconds, rec.motionZero, result.startUncertaintySeconds);
        EXPECT_NEAR(result.topSpeedKmh, kTopKmh, 1);
        for (const IntervalTruth& truth : kIntervals) {
            SCOPED_TRACE(truth.name);
            const IntervalFigure* figure = result.interval(truth.name);
            ASSERT_NE(figure, nullptr);
            if (truth.toKmh >= kTopKmh) {
                EXPECT_FALSE(figure->seconds.has_value());
                continue;
            }
            ASSERT_TRUE(figure->seconds.has_value());
            const double from = motion.timeAtSpeed(truth.fromKmh / 3.6);
            const double to = motion.timeAtSpeed(truth.toKmh / 3.6);
            const double error = *figure->seconds - (to - from);
            EXPECT_LE(std::abs(error), tolerance(to) + (from == 0 ? result.startUncertaintySeconds : tolerance(from)))
                << "seconds " << *figure->seconds;
            EXPECT_LE(std::abs(error), figure->uncertaintySeconds);
        }
        for (const DistanceTruth& truth : kDistances) {
            SCOPED_TRACE(truth.name);
            const DistanceFigure* figure = result.distance(truth.name);
            ASSERT_NE(figure, nullptr);
            ASSERT_LT(truth.metres, motion.distanceAt(motion.seconds()));
            ASSERT_TRUE(figure->seconds.has_value());
            const double at = motion.timeAtDistance(truth.metres);
            EXPECT_NEAR(*figure->seconds, at, kDistanceSeconds + result.startUncertaintySeconds);
            EXPECT_NEAR(*figure->kmhAtMark, motion.speedAt(at) * 3.6, kDistanceKmh);
        }
    }
}

// A recording too short to time, or without movement: no figure, every name still there.
struct ShortCase {
    std::string name;
    std::vector<double> kmh; // one sample every 0.1 s
    AccelerationProblem problem;
};

class AccelerationShortRunTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(AccelerationShortRunTest, IsNotTimed)
{
    const ShortCase& c = GetParam();
    Samples samples;
    for (std::size_t i = 0; i < c.kmh.size(); ++i)
        samples.push_back({100 + 0.1 * static_cast<double>(i), c.kmh[i]});
    const AccelerationResult result = analyseAcceleration(samples, true);
    EXPECT_FALSE(result.timed());
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_FALSE(problemText(result.problem).empty());
    EXPECT_FALSE(result.rolloutApplied);
    for (std::size_t i = 0; i < kIntervals.size(); ++i) {
        EXPECT_EQ(result.intervals[i].name, kIntervals[i].name);
        EXPECT_FALSE(result.intervals[i].seconds.has_value());
    }
    for (std::size_t i = 0; i < kDistances.size(); ++i) {
        EXPECT_EQ(result.distances[i].name, kDistances[i].name);
        EXPECT_FALSE(result.distances[i].seconds.has_value());
        EXPECT_FALSE(result.distances[i].kmh.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccelerationShortRunTest,
    ::testing::Values(
        ShortCase{"no samples", {}, AccelerationProblem::TooFewSamples},
        ShortCase{"standing only", std::vector<double>(30, 0), AccelerationProblem::NoMovement},
        ShortCase{"three moving after idle", {0, 0, 0, 3, 6, 9}, AccelerationProblem::TooFewSamples},
        ShortCase{"three moving rolling", {40, 41, 42}, AccelerationProblem::TooFewSamples},
        ShortCase{"single blips", {0, 2, 0, 0, 3, 0, 1, 0}, AccelerationProblem::TooFewSamples}),
    test::ParamName());

// The shortest run that is timed: four moving samples after a standstill. It starts before its
// first moving sample, about its last 0 km/h one (which says only that the car was slower than
// half a km/h) within the start's stated uncertainty, and reaches no figure.
TEST(AccelerationShortRunTest, FourMovingSamplesAreTimed)
{
    const Samples samples{{100.0, 0}, {100.1, 0}, {100.2, 3}, {100.3, 6}, {100.4, 9}, {100.5, 12}};
    const AccelerationResult result = analyseAcceleration(samples, false);
    ASSERT_TRUE(result.timed());
    EXPECT_EQ(result.start, StartKind::Standstill);
    EXPECT_GE(result.startSeconds + result.startUncertaintySeconds, 100.1);
    EXPECT_LT(result.startSeconds, 100.2);
    EXPECT_LE(result.startUncertaintySeconds, 0.1);
    EXPECT_EQ(result.topSpeedKmh, 12);
    for (const IntervalFigure& figure : result.intervals)
        EXPECT_FALSE(figure.seconds.has_value()) << figure.name;
    for (const DistanceFigure& figure : result.distances)
        EXPECT_FALSE(figure.seconds.has_value()) << figure.name;
}

// Read back from a recording file, the samples give the same timeslip as the motion they were
// made of, and so do they newest first, as the handheld's CSV lists them.
TEST(AccelerationOrderTest, TheRecordingsSamplesInEitherOrder)
{
    constexpr std::uint16_t kRate = 100;
    const SpeedRun rec = standingRun(exponential(250, 11), kRate, 0.03, 30);
    testsupport::ScratchDir scratch;
    const std::string path = scratch.file("run.pdb");
    testsupport::accelerationRecording(rec, {"A", "B", "C", "D", "E"}).writeTo(path);
    testsupport::RecordingSink sink;
    quillon::Recording recording(path);
    ReadState state;
    const std::vector<RunSample> records = RunReader(recording, sink, state, kAccelerationLayout).readSamples();
    ASSERT_EQ(records.size(), rec.samples.size());
    const Samples fileOrder = samplesOf(records, kRate);
    const Samples read(fileOrder.rbegin(), fileOrder.rend());
    ASSERT_GT(read.front().seconds, read.back().seconds);
    EXPECT_EQ(analyseAcceleration(fileOrder, true).intervals[1].seconds,
              analyseAcceleration(rec.samples, true).intervals[1].seconds);

    const AccelerationResult inOrder = analyseAcceleration(rec.samples, true);
    const AccelerationResult newestFirst = analyseAcceleration(read, true);
    ASSERT_TRUE(inOrder.timed());
    EXPECT_EQ(newestFirst.startSeconds, inOrder.startSeconds);
    EXPECT_EQ(newestFirst.rolloutSeconds, inOrder.rolloutSeconds);
    EXPECT_EQ(newestFirst.topSpeedKmh, inOrder.topSpeedKmh);
    for (std::size_t i = 0; i < kIntervalCount; ++i)
        EXPECT_EQ(newestFirst.intervals[i].seconds, inOrder.intervals[i].seconds)
            << inOrder.intervals[i].name;
    for (std::size_t i = 0; i < kDistanceCount; ++i) {
        EXPECT_EQ(newestFirst.distances[i].seconds, inOrder.distances[i].seconds)
            << inOrder.distances[i].name;
        EXPECT_EQ(newestFirst.distances[i].kmh, inOrder.distances[i].kmh) << inOrder.distances[i].name;
        EXPECT_EQ(newestFirst.distances[i].kmhAtMark, inOrder.distances[i].kmhAtMark) << inOrder.distances[i].name;
    }
}

} // namespace
} // namespace quillon::analysis
