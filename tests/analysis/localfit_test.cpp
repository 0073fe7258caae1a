// The local fits the dyno analysis smooths and differentiates the engine speed with, and what
// a disturbance of the samples does to them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

#include "analysis/runs/localfit.h"

namespace quillon::analysis {
namespace {

// A long, unevenly sampled rise (about 55 minutes at 20 samples a second) and a disturbance of
// every sample.
Samples longRise()
{
    Samples samples(65535);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double k = static_cast<double>(i);
        samples[i] = {4000 + 0.05 * k + 0.012 * std::sin(1.7 * k), 2000 + 0.1 * k + 3 * std::sin(0.01 * k)};
    }
    return samples;
}

std::vector<double> disturbance(std::size_t count)
{
    std::vector<double> e(count);
    for (std::size_t i = 0; i < count; ++i)
        e[i] = 2 * std::sin(12.9898 * static_cast<double>(i)) + (i % 7 == 0 ? 3 : 0);
    return e;
}

// The change the residuals make to a fit is the fit of the disturbed samples less the fit of
// the samples as they are, for narrow and wide windows anywhere in a long recording: at its
// start, in its middle, next to its end and at its very last sample.
TEST(LocalFitTest, APerturbationChangesEachFitAsRefittingTheDisturbedSamplesWould)
{
    const Samples samples = longRise();
    const std::vector<double> e = disturbance(samples.size());
    Samples disturbed = samples;
    for (std::size_t i = 0; i < samples.size(); ++i)
        disturbed[i].value += e[i];
    Perturbation perturbation(samples, 0, samples.size());
    perturbation.load(e);
    for (const double width : {0.3, 1.0, 6.0}) {
        const std::vector<WindowFit> fits = fixedFits(samples, 0, samples.size(), width, 3);
        const std::vector<WindowFit> refits = fixedFits(disturbed, 0, disturbed.size(), width, 3);
        for (const std::size_t i :
             {std::size_t{3}, std::size_t{30000}, std::size_t{65000}, samples.size() - 1}) {
            const LocalFit change = perturbation.change(fits[i]);
            const double value = refits[i].fit.value - fits[i].fit.value;
            const double slope = refits[i].fit.slope - fits[i].fit.slope;
            EXPECT_NEAR(change.value, value, 1e-6 * (1 + std::abs(value))) << width << " s at " << i;
            EXPECT_NEAR(change.slope, slope, 1e-6 * (1 + std::abs(slope))) << width << " s at " << i;
        }
    }
}

// A rise with noise of a known spread, in whole rpm, 20 samples a second; every fourth sample
// logged in the same tick as the one before it, so that the two share their time.
Samples noisyRiseWithSharedTimes(double sigma)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, sigma);
    Samples samples(2000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double seconds = 0.05 * static_cast<double>(i % 4 == 3 ? i - 1 : i);
        const double truth = 2000 + 800 * seconds + 30 * seconds * seconds;
        samples[i] = {seconds, std::round(truth + noise(random))};
    }
    return samples;
}

// Two samples of one time say nothing of the line between their neighbours: the spread is
// found from the others alone, and comes out as the noise put in (and the rounding to whole
// rpm), whether over the whole trace or about each sample.
TEST(LocalFitTest, TheNoiseOfATraceLeavesOutSamplesThatShareTheirTime)
{
    for (const double sigma : {2.0, 8.0}) {
        const Samples samples = noisyRiseWithSharedTimes(sigma);
        const double truth = std::sqrt(sigma * sigma + 1.0 / 12);
        EXPECT_NEAR(differenceNoise(samples, 0, samples.size()), truth, 0.08 * truth) << sigma;
        const std::vector<double> local = localNoise(samples, 0, samples.size(), 20);
        const double mean =
            std::accumulate(local.begin(), local.end(), 0.0) / static_cast<double>(local.size());
        EXPECT_NEAR(mean, truth, 0.08 * truth) << sigma;
    }
}

// A trace that bends as a cubic, unevenly sampled, without noise.
Samples cubicTrace()
{
    Samples samples(120);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double seconds = 0.05 * static_cast<double>(i) + 0.01 * std::sin(2.3 * static_cast<double>(i));
        samples[i] = {seconds, 2000 + 600 * seconds + 150 * seconds * seconds - 40 * seconds * seconds * seconds};
    }
    return samples;
}

// A window's misfit is that of its own fit's degree: a quadratic fitted over sums that carry a
// cubic leaves the residuals of the bend it cannot follow, as a quadratic's own sums give them,
// where a cubic follows the trace and leaves none.
TEST(LocalFitTest, TheMisfitOfAWindowIsThatOfItsOwnDegree)
{
    const Samples samples = cubicTrace();
    for (const double width : {0.5, 2.0}) {
        SlidingFitOf<3> quadraticInCubicSums(samples, 0, samples.size(), width, 2);
        SlidingFitOf<2> quadratic(samples, 0, samples.size(), width, 2);
        SlidingFitOf<3> cubic(samples, 0, samples.size(), width, 3);
        for (const std::size_t i : {std::size_t{0}, std::size_t{40}, std::size_t{119}}) {
            const double expected = quadratic.at(i).misfit;
            EXPECT_GT(expected, 1e-6) << width << " s at " << i;
            EXPECT_NEAR(quadraticInCubicSums.at(i).misfit, expected, 1e-6 * expected) << width << " s at " << i;
            EXPECT_LT(cubic.at(i).misfit, 1e-6 * expected) << width << " s at " << i;
        }
    }
}


// A rise of 10 s whose rate more than doubles within a few tenths of a second (boost arriving),
// sampled 20 times a second with jitter, times in whole ticks, noise within ±2 rpm and whole
// rpm; the rate of the truth at each sample beside it.
struct Bend {
    Samples samples;
    std::vector<double> rate; // rpm/s
    double at = 0;            // s, the middle of the bend
};

Bend steepBend(double scale)
{
    constexpr double kLow = 450;
    constexpr double kRise = 650;
    Bend bend;
    bend.at = 3.0;
    std::mt19937 draws(17);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    std::uniform_real_distribution<double> noise(-2, 2);
    for (int k = 0; k < 200; ++k) {
        const double t = 0.05 * k + jitter(draws);
        const double x = (t - bend.at) / scale;
        const double softPlus = x > 30 ? x : std::log1p(std::exp(x));
        const double rpm = 2000 + kLow * t + kRise * scale * softPlus;
        // Recorded in whole ticks of 1/60 s; the truth is at the unrounded time.
        bend.samples.push_back({std::round(t * 60) / 60, std::round(rpm + noise(draws))});
        bend.rate.push_back(kLow + kRise / (1 + std::exp(-x)));
    }
    return bend;
}

// About a bend that the widest agreeing windows round off, the fits narrow their windows and
// follow it the closer; on the smooth stretch after it their slopes stay within 0.3 % of the
// rate.
TEST(LocalFitTest, TheFitsFollowASteepBendCloserAndStaySmoothAwayFromIt)
{
    // The bend's time scale (s): the rate rises from a tenth to nine tenths of its rise within
    // 4.4 times that.
    for (const double scale : {0.06, 0.1, 0.15}) {
        const Bend bend = steepBend(scale);
        const std::size_t n = bend.samples.size();
        const double noise = differenceNoise(bend.samples, 0, n);
        const AdaptiveFits fits = adaptiveFits(bend.samples, 0, n, noise, 0.25, 3, 2.0, 3);
        ASSERT_EQ(fits.fits.size(), n);
        ASSERT_EQ(fits.agreeing.size(), n);
        double following = 0;
        double agreeing = 0;
        double farFollowing = 0;
        std::size_t far = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const WindowFit& held = fits.fits[i];
            const WindowFit& widest = fits.agreeing[i];
            const double t = bend.samples[i].seconds;
            EXPECT_LE(held.width, widest.width) << scale << " s at " << t;
            if (std::abs(t - bend.at) < 0.5) {
                following += std::pow(held.fit.slope - bend.rate[i], 2);
                agreeing += std::pow(widest.fit.slope - bend.rate[i], 2);
            }
            if (t > bend.at + 1 && t < 9) {
                farFollowing += std::pow(held.fit.slope - bend.rate[i], 2);
                ++far;
            }
        }
        // The slopes' RMS error about the bend, and on the smooth stretch after it, where the rate
        // is 1100 rpm/s.
        EXPECT_LT(std::sqrt(following), 0.85 * std::sqrt(agreeing)) << scale;
        const double farRms = std::sqrt(farFollowing / static_cast<double>(far));
        EXPECT_LT(farRms, 0.003 * 1100) << scale;
    }
}

} // namespace
} // namespace quillon::analysis
