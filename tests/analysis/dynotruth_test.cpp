// The dyno analysis held against the truth of simulated pulls: cars from a motorbike to a heavy
// van, engines of several shapes, slow and brisk rises, sparse and dense, jittered and gappy
// sampling, noise from none to ±20 rpm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/runs/dyno.h"
#include "tests/support/dynosim.h"

namespace quillon::testsupport::sim {
namespace {

using analysis::DynoResult;

struct TruthCase {
    std::string name;
    Vehicle vehicle;
    Engine engine;
    double gear;
    double fromRpm;
    double toRpm;
    double perSecond;
    std::uint32_t ticks;
    double noise;
    double dropOut = 0;
};

SimSetup setupOf(const TruthCase& c, std::uint64_t seed)
{
    SimSetup setup;
    setup.name = c.name;
    setup.vehicle = c.vehicle;
    setup.engine = c.engine;
    setup.stages = {{c.gear, c.fromRpm, c.toRpm}};
    setup.sampling.perSecond = c.perSecond;
    setup.sampling.ticksPerSecond = c.ticks;
    setup.sampling.noiseRpm = c.noise;
    setup.sampling.dropOut = c.dropOut;
    setup.sampling.seed = seed;
    return setup;
}

// The cases, each with the truth its simulation gives.
const std::vector<TruthCase>& cases()
{
    static const std::vector<TruthCase> table{
        {"HatchbackThirdPeaky", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 0},
        {"HatchbackThirdPeakyNoise1", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 1},
        {"HatchbackThirdPeakyNoise5", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 5},
        {"HatchbackThirdPeakyNoise10", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 10},
        {"HatchbackThirdPeakyNoise20", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 20},
        {"HatchbackFourthPeakyNoise2", hatchback(), peakyEngine(), 1.0, 2500, 6800, 20, 100, 2},
        {"HatchbackSecondTurbo", hatchback(), turboEngine(), 1.95, 1800, 6200, 20, 60, 2},
        {"HatchbackThirdTurbo10PerSecond", hatchback(), turboEngine(), 1.35, 1800, 6200, 10, 100, 2},
        {"HatchbackThirdFlat25PerSecond", hatchback(), flatEngine(), 1.35, 1800, 6000, 25, 60, 5},
        {"HatchbackThirdFlatDropOuts", hatchback(), flatEngine(), 1.35, 1800, 6000, 20, 100, 2, 0.15},
        {"VanFifthDiesel", heavyVan(), dieselEngine(), 0.8, 1300, 2900, 20, 100, 0},
        {"VanFifthDieselNoise2", heavyVan(), dieselEngine(), 0.8, 1300, 2900, 20, 100, 2},
        {"VanThirdDiesel15PerSecond", heavyVan(), dieselEngine(), 1.4, 1300, 4000, 15, 60, 5},
        {"MotorbikeSecondHighRev", motorbike(), highRevEngine(), 2.0, 5000, 13000, 20, 100, 2},
        {"MotorbikeFirstHighRev", motorbike(), highRevEngine(), 2.4, 5000, 13000, 25, 100, 5},
        {"MotorbikeFirstHighRevNoise20", motorbike(), highRevEngine(), 2.4, 5000, 13000, 20, 100, 20},
        {"MotorbikeThirdHighRev10PerSecond", motorbike(), highRevEngine(), 1.5, 5000, 12500, 10, 60, 10},
    };
    return table;
}

struct Errors {
    double kw = 0; // relative
    double kwRpm = 0;
    double nm = 0;
    double nmRpm = 0;
    double rms = 0;   // of the curve's torque, relative
    double worst = 0; // of the curve's torque, relative
    bool kwInside = false;
    bool nmInside = false;
    bool warned = false;
    double seconds = 0;
};

Errors errorsOf(const TruthCase& c, std::uint64_t seed, DynoResult* out = nullptr)
{
    const SimSetup setup = setupOf(c, seed);
    const SimPull pull = simulatePull(setup);
    const DynoResult result = analysis::analyseDyno(pull.samples, carInputs(c.vehicle, c.gear), airInputs(setup));
    Errors e;
    const Truth& truth = pull.stages.at(0);
    e.seconds = truth.seconds;
    if (!result.peakPower || !result.uncertainty) {
        ADD_FAILURE() << c.name << ": " << result.message;
        return e;
    }
    e.kw = result.peakPower->engineKw / truth.peakKw - 1;
    e.kwRpm = result.peakPower->rpm - truth.peakKwRpm;
    e.nm = result.peakTorque->engineNm / truth.peakNm - 1;
    e.nmRpm = result.peakTorque->rpm - truth.peakNmRpm;
    e.kwInside = std::abs(result.peakPower->engineKw - truth.peakKw) <= result.uncertainty->engineKw;
    e.nmInside = std::abs(result.peakTorque->engineNm - truth.peakNm) <= result.uncertainty->engineNm;
    e.warned = !result.quality.warning.empty();
    double squares = 0;
    for (const analysis::DynoPoint& point : result.curve) {
        const double truthNm = setup.engine.torqueAt(point.rpm);
        const double error = point.engineNm / truthNm - 1;
        squares += error * error;
        e.worst = std::max(e.worst, std::abs(error));
    }
    e.rms = std::sqrt(squares / static_cast<double>(result.curve.size()));
    if (out != nullptr)
        *out = result;
    return e;
}


// Fewer seeds of every case under the sanitizers, which run the simulation many times slower;
// the draws of the bias test stay as many, since their mean is what is held to its bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSeeds = 2;
#else
constexpr int kSeeds = 3;
#endif
constexpr int kDraws = 16;

// Peaks within ±2 % where the noise is at most ±5 rpm and the pull lasts 3 s or more; elsewhere
// within ±2 % or warned, with the truth inside the stated uncertainty.
TEST(DynoAgainstTruth, PeaksAreWithinTwoPercentOrWarnedWithTheTruthInsideTheirUncertainty)
{
    for (const TruthCase& c : cases()) {
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const Errors e = errorsOf(c, static_cast<std::uint64_t>(seed));
            const bool within = std::abs(e.kw) <= 0.02 && std::abs(e.nm) <= 0.02;
            if (c.noise <= 5 && e.seconds >= 3) {
                EXPECT_TRUE(within) << c.name << " seed " << seed << ": power " << 100 * e.kw << " %, torque "
                                    << 100 * e.nm << " %";
            } else if (!within) {
                EXPECT_TRUE(e.warned && e.kwInside && e.nmInside) << c.name << " seed " << seed;
            }
        }
    }
}

// The stated half-widths hold the true peaks at least 95 % of the time.
TEST(DynoAgainstTruth, TheUncertaintyOfThePeaksHoldsTheTruth)
{
    int inside = 0;
    int figures = 0;
    for (const TruthCase& c : cases()) {
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const Errors e = errorsOf(c, static_cast<std::uint64_t>(seed));
            inside += static_cast<int>(e.kwInside) + static_cast<int>(e.nmInside);
            figures += 2;
        }
    }
    EXPECT_GE(inside, 0.95 * figures) << inside << " of " << figures;
}

// The curve follows the engine: RMS within 2 % and its worst point within 5 % at noise up to
// ±5 rpm, a turbo whose boost arrives within a few tenths of a second in second gear included.
TEST(DynoAgainstTruth, TheCurveFollowsTheEngineTorque)
{
    for (const TruthCase& c : cases()) {
        if (c.noise > 5)
            continue;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const Errors e = errorsOf(c, static_cast<std::uint64_t>(seed));
            EXPECT_LE(e.rms, 0.02) << c.name << " seed " << seed;
            EXPECT_LE(e.worst, 0.05) << c.name << " seed " << seed;
        }
    }
}

// Averaged over noise draws, the peaks are neither high nor low: every case of the table where
// the noise is at most ±10 rpm or the pull lasts 3 s or more, the steep onsets of boost included.
TEST(DynoAgainstTruth, ThePeaksHaveNoBiasOverNoiseDraws)
{
    for (const TruthCase& c : cases()) {
        double kw = 0;
        double nm = 0;
        bool held = true;
        for (int draw = 1; draw <= kDraws && held; ++draw) {
            const Errors e = errorsOf(c, static_cast<std::uint64_t>(100 + draw));
            held = c.noise <= 10 || e.seconds >= 3;
            kw += e.kw / kDraws;
            nm += e.nm / kDraws;
        }
        if (!held)
            continue;
        EXPECT_LE(std::abs(kw), 0.005) << c.name << ": power " << 100 * kw << " %";
        EXPECT_LE(std::abs(nm), 0.005) << c.name << ": torque " << 100 * nm << " %";
    }
}

// Boost arriving within a few tenths of a second just below the torque peak: a fit across that
// bend rings above the plateau after it. Over many draws of such a pull (second gear, ±2 rpm,
// 60 ticks a second) the torque peak is within ±2 % in at least nine draws of ten, unbiased, and
// its truth inside the stated uncertainty; the few draws of the test seeds cannot show a rate.
TEST(DynoAgainstTruth, ATorquePeakJustAboveASteepOnsetOfBoostIsWithinTwoPercentInNineDrawsOfTen)
{
    const auto turbo = std::find_if(cases().begin(), cases().end(),
                                    [](const TruthCase& c) { return c.name == "HatchbackSecondTurbo"; });
    ASSERT_NE(turbo, cases().end());
    constexpr int kFirst = 4001;
    constexpr int kCount = 80;
    int within = 0;
    int inside = 0;
    double mean = 0;
    double worst = 0;
    for (int seed = kFirst; seed < kFirst + kCount; ++seed) {
        const Errors e = errorsOf(*turbo, static_cast<std::uint64_t>(seed));
        within += static_cast<int>(std::abs(e.nm) <= 0.02);
        inside += static_cast<int>(e.nmInside);
        mean += e.nm / kCount;
        worst = std::max(worst, std::abs(e.nm));
    }
    EXPECT_GE(within, 0.9 * kCount) << within << " of " << kCount << " within ±2 %, worst " << 100 * worst << " %";
    EXPECT_LE(std::abs(mean), 0.005) << "torque " << 100 * mean << " %";
    EXPECT_GE(inside, 0.95 * kCount) << inside << " of " << kCount;
}

SimSetup endsSetup(double toRpm)
{
    TruthCase c{"PeakyEnds", hatchback(), peakyEngine(), 1.35, 2500, toRpm, 20, 100, 2};
    return setupOf(c, 7);
}

// The cruise before the pull, the moment the throttle opens and the lift-off after are no part
// of the curve: it starts and ends at full load, with no point below the pull and none with
// the torque of a part throttle.
TEST(DynoAgainstTruth, TheCurveHoldsOnlyTheFullLoadPartOfThePull)
{
    const SimSetup setup = endsSetup(7000);
    const SimPull pull = simulatePull(setup);
    const DynoResult result = analysis::analyseDyno(pull.samples, carInputs(setup.vehicle, 1.35), airInputs(setup));
    ASSERT_TRUE(result.hasPower()) << result.message;
    const Truth& truth = pull.stages[0];
    ASSERT_FALSE(result.curve.empty());
    for (const analysis::DynoPoint& point : result.curve) {
        EXPECT_GE(point.rpm, truth.fromRpm) << point.seconds;
        EXPECT_LE(point.rpm, truth.toRpm + 5) << point.seconds;
        EXPECT_NEAR(point.engineNm, setup.engine.torqueAt(point.rpm), 0.05 * setup.engine.torqueAt(point.rpm))
            << "at " << point.rpm << " rpm";
    }
    EXPECT_FALSE(result.peakPower->atEndOfPull);
    EXPECT_FALSE(result.peakTorque->atEndOfPull);
}

// A peak at the first or last point of the curve is said to be at the end of the pull, and only
// there: a pull stopped short of the power peak ends at its highest power.
TEST(DynoAgainstTruth, APeakBeyondThePullIsAtTheEndOfThePull)
{
    const SimSetup setup = endsSetup(5600);
    const SimPull pull = simulatePull(setup);
    const DynoResult result = analysis::analyseDyno(pull.samples, carInputs(setup.vehicle, 1.35), airInputs(setup));
    ASSERT_TRUE(result.hasPower()) << result.message;
    EXPECT_TRUE(result.peakPower->atEndOfPull);
    EXPECT_NEAR(result.peakPower->rpm, result.curve.back().rpm, 1);
    EXPECT_FALSE(result.peakTorque->atEndOfPull);
    EXPECT_NEAR(result.peakTorque->engineNm, pull.stages[0].peakNm, 0.02 * pull.stages[0].peakNm);
}

// The pull starts where the throttle opens, however noisy the cruise before it: a noisy cruise
// is not taken for the start of the rise, even where the smoothed trace sees the rise coming a
// whole window early.
TEST(DynoAgainstTruth, ThePullStartsWhereTheThrottleOpens)
{
    for (const TruthCase& c : {TruthCase{"Clean", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 0},
                               TruthCase{"NoisySparse", motorbike(), highRevEngine(), 2.4, 5000, 13000, 10, 100, 20},
                               TruthCase{"NoisyShort", motorbike(), highRevEngine(), 2.4, 5000, 13000, 20, 100, 20},
                               TruthCase{"NoisySlow", heavyVan(), dieselEngine(), 1.4, 1300, 4000, 12, 100, 20}}) {
        for (const std::uint64_t seed : {1u, 2u, 3u, 11u}) {
            const SimSetup setup = setupOf(c, seed);
            const SimPull pull = simulatePull(setup);
            const DynoResult result =
                analysis::analyseDyno(pull.samples, carInputs(setup.vehicle, c.gear), airInputs(setup));
            ASSERT_TRUE(result.pullFound) << c.name << " seed " << seed << ": " << result.message;
            EXPECT_NEAR(result.pullStartSeconds, pull.stages[0].openSeconds, 0.3) << c.name << " seed " << seed;
            EXPECT_GE(result.curve.empty() ? 0.0 : result.curve.front().rpm, pull.stages[0].fromRpm - 20)
                << c.name << " seed " << seed;
        }
    }
}

// Two pulls in one log, the second after a shift up: the longer rise is the pull, and its
// peaks are those of its own gear.
TEST(DynoAgainstTruth, TheLongerOfTwoPullsAcrossAGearChangeIsAnalysed)
{
    TruthCase c{"TwoGears", hatchback(), peakyEngine(), 1.95, 2500, 7000, 20, 100, 2};
    SimSetup setup = setupOf(c, 3);
    setup.stages = {{1.95, 2500, 7000}, {1.35, 0, 7000}};
    const SimPull pull = simulatePull(setup);
    ASSERT_EQ(pull.stages.size(), 2u);
    const DynoResult result = analysis::analyseDyno(pull.samples, carInputs(setup.vehicle, 1.95), airInputs(setup));
    ASSERT_TRUE(result.hasPower()) << result.message;
    const Truth& first = pull.stages[0];
    EXPECT_NEAR(result.startRpm, 2500, 60);
    EXPECT_NEAR(result.peakPower->engineKw, first.peakKw, 0.02 * first.peakKw);
    EXPECT_NEAR(result.peakTorque->engineNm, first.peakNm, 0.02 * first.peakNm);
}

// The report of the smoothing and of the recording's quality: chosen from the data unless a
// width is given, whole rpm resolve 1 rpm, and the noise is the scatter the recording holds.
TEST(DynoAgainstTruth, TheSmoothingAndTheNoiseSayWhatWasUsedAndFound)
{
    TruthCase c{"Quality", hatchback(), peakyEngine(), 1.0, 2500, 6800, 20, 100, 2};
    const SimSetup setup = setupOf(c, 5);
    const SimPull pull = simulatePull(setup);
    const analysis::Car car = carInputs(setup.vehicle, 1.0);
    const DynoResult chosen = analysis::analyseDyno(pull.samples, car, airInputs(setup));
    EXPECT_EQ(chosen.smoothing.method, "adaptive");
    EXPECT_GT(chosen.smoothing.seconds, 0.5);
    EXPECT_EQ(chosen.quality.resolutionRpm, 1);
    // Even noise within ±2 rpm, whole-rpm rounding and the tick's share of the rise.
    const double tick = 0.01 * chosen.rpmPerSecond;
    const double expected = std::sqrt(4.0 / 3 + 1.0 / 12 + tick * tick / 12);
    EXPECT_NEAR(chosen.quality.noiseRpm, expected, 0.15 * expected);
    const DynoResult fixed = analysis::analyseDyno(pull.samples, car, airInputs(setup), 0.8);
    EXPECT_EQ(fixed.smoothing.method, "fixed");
    EXPECT_EQ(fixed.smoothing.seconds, 0.8);
}

// The warning says in words why a recording cannot give its peaks within ±2 %, with the figure
// it can give; a recording that can is not warned about.
TEST(DynoAgainstTruth, AWarningSaysWhyThePeaksCannotBeGivenWithinTwoPercent)
{
    struct WarningCase {
        TruthCase pull;
        std::vector<std::string> words; // empty: no warning
        std::optional<double> smoothing = std::nullopt;
    };
    const std::vector<WarningCase> table{
        {{"Clean", hatchback(), peakyEngine(), 1.35, 2500, 7000, 20, 100, 1}, {}},
        {{"NoisyShortSparse", motorbike(), highRevEngine(), 2.4, 5000, 13000, 10, 100, 20},
         {"cannot give the peaks better than \u00B1", "the pull is at full load for only", "scatters by"}},
        {{"NoisySlow", heavyVan(), dieselEngine(), 0.8, 1300, 2900, 12, 100, 20},
         {"cannot give the peaks better than \u00B1", "scatters by", "rpm/s"}},
        {{"ShortFixedSmoothing", motorbike(), highRevEngine(), 2.4, 5000, 13000, 25, 100, 2},
         {"cannot give the peaks better than \u00B1", "the smoothing is held to 0.30 s"},
         0.3},
    };
    for (const WarningCase& c : table) {
        const SimSetup setup = setupOf(c.pull, 11);
        const SimPull pull = simulatePull(setup);
        const DynoResult result =
            analysis::analyseDyno(pull.samples, carInputs(setup.vehicle, c.pull.gear), airInputs(setup), c.smoothing);
        ASSERT_TRUE(result.hasPower()) << c.pull.name << ": " << result.message;
        if (c.words.empty()) {
            EXPECT_EQ(result.quality.warning, "") << c.pull.name;
            continue;
        }
        for (const std::string& word : c.words)
            EXPECT_NE(result.quality.warning.find(word), std::string::npos)
                << c.pull.name << ": " << result.quality.warning;
        // The figure given is the larger of the two peaks' half-widths.
        const double share = std::max(result.uncertainty->engineKw / result.peakPower->engineKw,
                                      result.uncertainty->engineNm / result.peakTorque->engineNm);
        EXPECT_GT(share, 0.02) << c.pull.name;
        char figure[32];
        std::snprintf(figure, sizeof figure, "\u00B1%.1f %%", 100 * share);
        EXPECT_NE(result.quality.warning.find(figure), std::string::npos) << c.pull.name << ": " << figure;
    }
}

} // namespace
} // namespace quillon::testsupport::sim
