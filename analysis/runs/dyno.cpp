#include "analysis/runs/dyno.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>

#include "analysis/runs/localfit.h"

namespace quillon::analysis {
namespace {

constexpr double kGravity = 9.80665;
constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;

// A local quadratic needs three distinct times; five keep a single odd sample from steering it.
constexpr std::size_t kMinFitPoints = SlidingFit::kMinFitPoints;

// The width of the fits that find the pull in the recording, unless a width is given.
constexpr double kFindingSeconds = 0.5;

// The engine is at full load a moment after the throttle opens, and leaves it a moment before
// the engine speed tops out: the torque takes that long to build and to fall away. Those
// moments are no part of the power curve.
constexpr double kFullLoadSeconds = 0.25;
constexpr double kLiftOffSeconds = 0.2;

// The adaptive fits: the narrowest window (in seconds and in sample intervals), the widest as
// a share of the curve's time, and how many standard deviations the slopes of two widths may
// differ by and still agree.
constexpr double kNarrowestSeconds = 0.25;
constexpr double kNarrowestIntervals = 5;
constexpr double kWidestShare = 0.6;
constexpr double kWidestSeconds = 12;
constexpr double kAgreement = 2.0;
// The curve's fits are cubic: a quadratic's slope is pulled down at every peak of the rise
// rate, which is where the torque peaks, by a share that grows with the square of the width.
constexpr std::size_t kDegree = 3;
// The bias a width leaves in the peaks is told from the peaks of fits one width narrower
// (by this ratio): a cubic's bias grows with the fourth power of the width, so the difference
// of the two is this share of the wider one's bias.
constexpr double kNarrowerRatio = 1.25;
constexpr double kBiasPerDifference = 1.7;
constexpr double kExtrapolation = kNarrowerRatio * kNarrowerRatio * kNarrowerRatio * kNarrowerRatio - 1;
// The spread of the replicates and the bias of the width leave out what the peak finding
// itself misses (a torque curve's corner, the sampling's own timing): the half-widths are this
// much wider than the two combined, and never below this share of the peak.
constexpr double kMargin = 2.0;
constexpr double kFloorShare = 0.0075;

// Resampled replicates of the pull for the uncertainty of its peaks, and the work they may
// take (samples times replicates) before fewer are made.
constexpr int kReplicates = 80;
constexpr int kFewestReplicates = 20;
constexpr double kReplicateBudget = 4e6;
constexpr double kCoverage = 1.96;
// A residual is widened by 1 / √(1 − leverage), the leverage held below this so that a window
// of few samples does not blow its residuals up.
constexpr double kMostLeverage = 0.9;

// A fit near either end of the curve sees its samples on one side only, and is far less sure
// than one in the middle: the curve keeps its ends only where their uncertainty is within this
// many times the curve's typical one (or this share of the figure).
constexpr double kSupportFactor = 2.5;
constexpr double kSupportShare = 0.01;

// Peaks finer than this share cannot be promised; a recording that cannot give its peaks
// within it is warned about.
constexpr double kPromisedShare = 0.02;

// A bend of the trace below the torque peak is one a cubic across it cannot follow where its slope
// steps by at least this share of the slope at the peak, by this many standard deviations of the
// step; the windows after it then lean forward no further than this share of the window before
// their sample (the forward lean of the agreeing fits).
constexpr double kBendShare = 0.1;
constexpr double kBendZ = 4;
constexpr double kLeastLead = 0.2;
constexpr double kBendEndShare = 0.5;

// The smoothed engine speed counts as rising above this rate. A step of one quantum inside the
// fit window moves the fitted slope by about 1.5 quanta per window width, so twice that is
// still no rise; 20 rpm/s is far below any pull (a heavy car in top gear rises 150 rpm/s).
constexpr double kMinRiseRate = 20.0;
constexpr double kQuantumRiseRate = 3.0;

// Two rising stretches are one pull when the engine speed between them falls by no more than
// this share and for no longer than this: a bump, a brief lift of the throttle, a misfire. An
// upshift drops the engine speed by 10 % or more; a lift-off at the end lasts longer.
constexpr double kMaxDipFraction = 0.05;
constexpr double kMaxDipSeconds = 1.0;

// A rise smaller than this is no pull (idle flares, cruising drift).
constexpr double kMinPullRpm = 200.0;

// Slip tests. A car that grips accelerates with its engine's torque, which does not double
// within the seconds around any point of a pull; a spinning wheel or a slipping clutch lets the
// engine speed run ahead of the car for a moment. So the rise over a short span is compared
// with the rise over the second either side, and counts as slip when it is more than twice
// that (beyond what the noise explains) for two neighbouring spans.
constexpr double kSlipSpanSeconds = 0.2;
constexpr double kSlipContextSeconds = 1.0;
constexpr double kSlipFactor = 2.0;
constexpr int kSlipRuns = 2;
// Road tyres grip up to about 1.2 g even with every wheel driven; an engine speed that implies
// more acceleration of the car than that has left the road speed behind.
constexpr double kMaxGripAcceleration = 1.2 * kGravity;

// Spread of a normal distribution from the median of its absolute deviations.
constexpr double kMadToSigma = 1.4826;

using Fit = LocalFit;


double medianOf(std::vector<double>& values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double meanOf(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Robust spread of recorded minus fitted values: outliers (a slip, a corner) barely move it.
double robustNoise(const Samples& samples, std::size_t begin, const std::vector<Fit>& fits)
{
    std::vector<double> residuals(fits.size());
    for (std::size_t k = 0; k < fits.size(); ++k)
        residuals[k] = std::abs(samples[begin + k].value - fits[k].value);
    return kMadToSigma * medianOf(residuals);
}

struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
};

// The longest stretch of rising smoothed engine speed, measured in the rpm it covers, with
// small dips bridged. Returns false when nothing rises by kMinPullRpm.
bool findRise(const Samples& samples, const std::vector<Fit>& fits, double threshold, Stretch& best)
{
    std::vector<Stretch> rises;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (fits[i].slope <= threshold)
            continue;
        if (!rises.empty() && rises.back().last + 1 == i)
            rises.back().last = i;
        else
            rises.push_back({i, i});
    }
    double bestGain = 0;
    std::size_t k = 0;
    while (k < rises.size()) {
        Stretch merged = rises[k];
        while (k + 1 < rises.size()) {
            const Stretch& next = rises[k + 1];
            const double top = fits[merged.last].value;
            double lowest = top;
            for (std::size_t i = merged.last; i <= next.first; ++i)
                lowest = std::min(lowest, fits[i].value);
            const double gap = samples[next.first].seconds - samples[merged.last].seconds;
            if (gap > kMaxDipSeconds || lowest < top * (1 - kMaxDipFraction))
                break;
            merged.last = next.last;
            ++k;
        }
        const double gain = fits[merged.last].value - fits[merged.first].value;
        if (gain > bestGain) {
            bestGain = gain;
            best = merged;
        }
        ++k;
    }
    return bestGain >= kMinPullRpm;
}

// Moves the ends of a rise found on the smoothed trace to the recorded samples where the engine
// speed leaves its low and reaches its top. The centred smoothing window sees a rise half a
// window early and its end half a window early too, and over a noisy cruise it may see the rise
// begin up to a whole window before the engine speed leaves the cruise; within a window either
// side the last sample still at the low (within tolerance) starts the pull, the first at the top
// ends it.
void refineEnds(const Samples& samples, const Stretch& rise, double width, double tolerance,
                std::size_t& begin, std::size_t& end)
{
    const std::size_t n = samples.size();
    const double riseStart = samples[rise.first].seconds;
    const double riseEnd = samples[rise.last].seconds;

    std::size_t lo = rise.first;
    while (lo > 0 && samples[lo - 1].seconds >= riseStart - width)
        --lo;
    std::size_t hi = rise.first;
    while (hi < rise.last && samples[hi + 1].seconds <= riseStart + width)
        ++hi;
    double low = samples[lo].value;
    for (std::size_t i = lo; i <= hi; ++i)
        low = std::min(low, samples[i].value);
    begin = lo;
    for (std::size_t i = lo; i <= hi; ++i) {
        if (samples[i].value <= low + tolerance)
            begin = i;
    }

    lo = rise.last;
    while (lo > begin + 1 && samples[lo - 1].seconds >= riseEnd - width / 2)
        --lo;
    hi = rise.last;
    while (hi + 1 < n && samples[hi + 1].seconds <= riseEnd + width)
        ++hi;
    double top = samples[lo].value;
    for (std::size_t i = lo; i <= hi; ++i)
        top = std::max(top, samples[i].value);
    std::size_t last = hi;
    for (std::size_t i = hi + 1; i-- > lo;) {
        if (samples[i].value >= top - tolerance)
            last = i;
    }
    end = last + 1;
}

// Rise rates of the recorded engine speed between neighbours (central differences, one-sided
// at the ends), for the raw points.
std::vector<double> rawRates(const Samples& samples, std::size_t begin, std::size_t end)
{
    std::vector<double> rates(end - begin, 0.0);
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t a = i > begin ? i - 1 : i;
        const std::size_t b = i + 1 < end ? i + 1 : i;
        const double dt = samples[b].seconds - samples[a].seconds;
        if (dt > 0)
            rates[i - begin] = (samples[b].value - samples[a].value) / dt;
    }
    return rates;
}

std::string slipText(double rpm, const char* how)
{
    std::array<char, 200> text{};
    std::snprintf(text.data(), text.size(),
                  "RPM rises faster than the car can at about %.0f rpm (%s): the wheels spin or the clutch "
                  "slips, and the power there is not the engine's",
                  rpm, how);
    return text.data();
}

// The first sample of the pull where the engine speed runs ahead of the car (see kSlipFactor);
// false if none.
bool findFlare(const Samples& samples, std::size_t begin, std::size_t end, double noise, double quantum,
               std::size_t& at)
{
    const auto rate = [&](std::size_t a, std::size_t b) {
        return (samples[b].value - samples[a].value) / (samples[b].seconds - samples[a].seconds);
    };
    std::size_t j = begin;
    std::size_t lo = begin;
    std::size_t hi = begin;
    int run = 0;
    std::size_t runStart = begin;
    for (std::size_t i = begin; i < end; ++i) {
        j = std::max(j, i + 1);
        while (j < end && samples[j].seconds - samples[i].seconds < kSlipSpanSeconds)
            ++j;
        if (j >= end)
            break;
        // The surrounding seconds, as far as the pull reaches.
        const double middle = (samples[i].seconds + samples[j].seconds) / 2;
        while (samples[lo].seconds < middle - kSlipContextSeconds)
            ++lo;
        hi = std::max(hi, j);
        while (hi + 1 < end && samples[hi + 1].seconds <= middle + kSlipContextSeconds)
            ++hi;
        // A flare that the car does not follow comes down again, so over the surrounding
        // seconds it hardly moves the rise; it stands out only over the short span.
        const double typical = std::max(rate(lo, hi), 0.0);
        // Two recorded values enter each rate: their noise and a quantum either way.
        const double allowance =
            3.0 * (std::sqrt(2.0) * noise + quantum) / (samples[j].seconds - samples[i].seconds);
        if (rate(i, j) > kSlipFactor * typical + allowance) {
            if (run++ == 0)
                runStart = i;
            if (run == kSlipRuns) {
                at = runStart;
                return true;
            }
        } else {
            run = 0;
        }
    }
    return false;
}

void fillQuality(const Samples& samples, DynoQuality& quality)
{
    const std::size_t n = samples.size();
    if (n >= 2)
        quality.meanIntervalSeconds =
            (samples[n - 1].seconds - samples[0].seconds) / static_cast<double>(n - 1);
    bool whole = true;
    for (std::size_t i = 0; i < n; ++i) {
        whole = whole && samples[i].value == std::round(samples[i].value);
        if (i == 0)
            continue;
        const double change = std::abs(samples[i].value - samples[i - 1].value);
        if (change > 0 && (quality.rpmStep == 0 || change < quality.rpmStep))
            quality.rpmStep = change;
    }
    // Recordings hold whole rpm; finer values (made by a program) resolve at least their
    // smallest step.
    quality.resolutionRpm = whole ? 1.0 : quality.rpmStep;
}

// The model from engine speed and its rise rate to force, power and torque, corrected.
struct Model {
    double radius = 0;   // m
    double overall = 0;  // gear · final drive
    double mass = 0;     // kg
    double inertia = 0;  // mass + rotating mass
    double dragHalf = 0; // ½ · ρ · drag area
    double rolling = 0;  // N
    double keep = 1;     // 1 − drivetrain loss
    double factor = 1;   // correction

    struct Out {
        double speed, acceleration, force, wheelKw, wheelNm, engineKw, engineNm;
    };

    Out at(double rpm, double rpmPerSecond) const
    {
        const double omega = rpm * kRadPerRpm;
        const double speed = omega * radius / overall;
        const double acceleration = rpmPerSecond * kRadPerRpm * radius / overall;
        const double force = inertia * acceleration + dragHalf * speed * speed + rolling;
        const double wheelW = force * speed * factor;
        const double engineW = wheelW / keep;
        const double perOmega = omega > 0 ? 1.0 / omega : 0.0;
        return {speed,          acceleration,      force, wheelW / 1000, wheelW * perOmega,
                engineW / 1000, engineW * perOmega};
    }
};

Model modelOf(const Car& car, double density, double factor)
{
    Model model;
    model.radius = *car.tyreDiameterMm / 2000.0;
    model.overall = *car.gearRatio * *car.finalDrive;
    model.mass = *car.massKg;
    model.inertia = model.mass + car.rotatingMassKg;
    model.dragHalf = 0.5 * density * car.dragAreaM2;
    model.rolling = car.rollingResistance * model.mass * kGravity;
    model.keep = 1.0 - car.drivetrainLossPercent / 100.0;
    model.factor = factor;
    return model;
}

// The width of the fits that find the pull: kFindingSeconds, or wider where the noise would
// otherwise make the cruise before a pull look like a rise. The slope of a window of w seconds
// holding w / interval samples scatters by σ·√(12·interval / w³); the width keeps three of those
// within kMinRiseRate.
double findingWidth(const Samples& samples, double interval)
{
    constexpr double kWidestFinding = 3;
    const double noise = differenceNoise(samples, 0, samples.size());
    const double needed = std::cbrt(12 * 9 * noise * noise * interval / (kMinRiseRate * kMinRiseRate));
    return std::clamp(needed, kFindingSeconds, kWidestFinding);
}

// Deterministic uniform draws for the resampling, the same on every platform and every run.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    std::size_t below(std::size_t n)
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<std::size_t>(z % n);
    }

private:
    std::uint64_t state_;
};

double bandShare(const DynoPoint& point)
{
    return std::max(point.engineKwBand / std::max(std::abs(point.engineKw), 1e-9),
                    point.engineNmBand / std::max(std::abs(point.engineNm), 1e-9));
}

// The largest uncertainty (as a share of the figures) the fit supports on a curve.
double supportLimit(const std::vector<DynoPoint>& curve)
{
    std::vector<double> shares(curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k)
        shares[k] = bandShare(curve[k]);
    return std::max(kSupportFactor * medianOf(shares), kSupportShare);
}

// The points of a curve within its support limit; all of them if fewer than a fit needs are.
std::vector<std::size_t> supportedPoints(const std::vector<DynoPoint>& curve)
{
    const double limit = supportLimit(curve);
    std::vector<std::size_t> used;
    for (std::size_t k = 0; k < curve.size(); ++k) {
        if (bandShare(curve[k]) <= limit)
            used.push_back(k);
    }
    if (used.size() < kMinFitPoints) {
        used.resize(curve.size());
        std::iota(used.begin(), used.end(), std::size_t{0});
    }
    return used;
}

// Drops the points at the ends of a curve in time order whose uncertainty the fit does not
// support (see kSupportFactor).
void trimUnsupported(std::vector<DynoPoint>& curve)
{
    const auto share = bandShare;
    const double limit = supportLimit(curve);
    std::size_t first = 0;
    std::size_t last = curve.size();
    while (last - first > kMinFitPoints && share(curve[first]) > limit)
        ++first;
    while (last - first > kMinFitPoints && share(curve[last - 1]) > limit)
        --last;
    curve.erase(curve.begin() + static_cast<std::ptrdiff_t>(last), curve.end());
    curve.erase(curve.begin(), curve.begin() + static_cast<std::ptrdiff_t>(first));
}

struct PeakFound {
    double value = 0;
    double rpm = 0;
    bool atEnd = false;
    std::size_t lo = 0; // the points the peak was read from, [lo, hi]
    std::size_t hi = 0;
};

// The peak of a curve given in rising rpm. The highest point of a noisy curve stands above the
// curve by its noise, so the peak is read from a quadratic through every point within `share`
// of the highest: its vertex where the curve turns, its end where the highest point is the
// curve's own first or last.
PeakFound peakOf(const std::vector<double>& rpm, const std::vector<double>& value, double share)
{
    const std::size_t n = value.size();
    const auto top = static_cast<std::size_t>(std::max_element(value.begin(), value.end()) - value.begin());
    PeakFound found{value[top], rpm[top], top == 0 || top + 1 == n, top, top};
    if (found.atEnd)
        return found;
    const double threshold = value[top] - share * std::abs(value[top]);
    std::size_t lo = top;
    std::size_t hi = top;
    while (lo > 0 && value[lo - 1] >= threshold)
        --lo;
    while (hi + 1 < n && value[hi + 1] >= threshold)
        ++hi;
    found.lo = lo;
    found.hi = hi;
    const double span = std::max(rpm[hi] - rpm[lo], 1.0);
    if (hi - lo + 1 < kMinFitPoints)
        return found;
    QuadraticSums sums;
    for (std::size_t k = lo; k <= hi; ++k)
        sums.add((rpm[k] - rpm[top]) / span, value[k] - value[top], 1);
    std::array<double, 3> c{};
    if (!sums.coefficients(c) || c[2] >= 0)
        return found;
    const double first = (rpm[lo] - rpm[top]) / span;
    const double last = (rpm[hi] - rpm[top]) / span;
    const double x = std::clamp(-c[1] / (2 * c[2]), first, last);
    found.value = value[top] + c[0] + c[1] * x + c[2] * x * x;
    found.rpm = rpm[top] + x * span;
    found.atEnd = (lo == 0 && x <= first) || (hi + 1 == n && x >= last);
    return found;
}

// The share of the highest point within which the peak is read: wide enough that the points
// average the noise out, narrow enough that the curve is still a parabola there.
double peakShare(double value, double band)
{
    return std::clamp(1.5 * band / std::max(std::abs(value), 1e-9), 0.005, 0.03);
}

std::string uncertaintyText(double share, const PeakUncertainty& u, double curveSeconds, double perSecond,
                            double noise, double rise, std::optional<double> smoothing)
{
    std::array<char, 512> text{};
    std::string why;
    const auto add = [&](const char* format, double value) {
        std::array<char, 120> part{};
        std::snprintf(part.data(), part.size(), format, value);
        why += (why.empty() ? "" : ", ") + std::string(part.data());
    };
    if (curveSeconds < 3)
        add("the pull is at full load for only %.1f s", curveSeconds);
    if (perSecond < 10)
        add("it holds only %.0f samples a second", perSecond);
    if (smoothing)
        add("the smoothing is held to %.2f s", *smoothing);
    if (noise > 3 || why.empty()) {
        add("the engine speed scatters by %.1f rpm (RMS)", noise);
        add("on a rise of %.0f rpm/s", rise);
    }
    std::snprintf(text.data(), text.size(),
                  "the recording cannot give the peaks better than ±%.1f %% "
                  "(power ±%.1f kW, torque ±%.1f N·m): %s",
                  100 * share, u.engineKw, u.engineNm, why.c_str());
    return text.data();
}

// Where the pull lies in a recording, and what finding it found.
struct PullFinding {
    std::size_t begin = 0; // the pull's samples, [begin, end)
    std::size_t end = 0;
    double quantum = 1;       // the smallest step of the recorded engine speed, at most 1 rpm
    std::vector<Fit> fits;    // of the pull's samples, over the finding width
};

// Finds the pull in the recording and fills the result's figures of it; false (with the
// result's message saying why) where there is none.
bool findPull(const Samples& samples, std::optional<double> smoothing, DynoResult& result, PullFinding& pull)
{
    const std::size_t n = samples.size();
    if (n < kMinFitPoints) {
        result.message = "too few samples for a dyno pull";
        return false;
    }
    const double width = smoothing.value_or(findingWidth(samples, result.quality.meanIntervalSeconds));
    const std::vector<Fit> whole = localFits(samples, 0, n, width);
    // Recordings hold whole rpm, so the quantum is at most 1 rpm; the smallest change seen is
    // larger when nothing smaller happened (a clean, steep trace), and says nothing then.
    pull.quantum = result.quality.rpmStep > 0 ? std::min(result.quality.rpmStep, 1.0) : 1.0;
    const double threshold = std::max(kMinRiseRate, kQuantumRiseRate * pull.quantum / width);
    Stretch rise;
    if (!findRise(samples, whole, threshold, rise)) {
        result.message = "the engine speed never rises by " + std::to_string(static_cast<int>(kMinPullRpm)) +
                         " rpm or more: there is no dyno pull";
        return false;
    }
    const double tolerance = 2 * pull.quantum + 3 * robustNoise(samples, 0, whole);
    refineEnds(samples, rise, width, tolerance, pull.begin, pull.end);
    if (pull.end - pull.begin < kMinFitPoints) {
        result.message = "the dyno pull has too few samples";
        return false;
    }
    result.pullFound = true;
    result.pullBegin = pull.begin;
    result.pullEnd = pull.end;
    pull.fits = localFits(samples, pull.begin, pull.end, width);
    result.startRpm = pull.fits.front().value;
    result.endRpm = pull.fits.back().value;
    result.pullStartSeconds = samples[pull.begin].seconds;
    result.pullEndSeconds = samples[pull.end - 1].seconds;
    result.pullSeconds = result.pullEndSeconds - result.pullStartSeconds;
    if (result.pullSeconds > 0)
        result.rpmPerSecond = (result.endRpm - result.startRpm) / result.pullSeconds;
    return true;
}

// The fits of the curve: the samples of the pull at full load, [a, b), fitted from their own
// samples only.
struct CurveFits {
    std::size_t a = 0;
    std::size_t b = 0;
    double noise = 0;     // rpm, RMS
    double perSecond = 0; // samples a second
    std::vector<WindowFit> fits;
    std::vector<WindowFit> narrower; // one width narrower, for the bias of the width
};

// The fits of the curve's points, and those its peaks, its slip test and its extent are read
// from: the widest windows the agreement of the widths allows, which are the surest at a peak
// and at the ends (see adaptiveFits). The same where the width is given.
struct PullFits {
    CurveFits curve;
    std::optional<CurveFits> peaks;

    const CurveFits& forPeaks() const { return peaks ? *peaks : curve; }
};

// Fits the pull at full load, over the width given or widths chosen from its data, and fills
// the result's noise and smoothing.
PullFits fitCurve(const Samples& samples, const PullFinding& pull, std::optional<double> smoothing,
                  DynoResult& result)
{
    PullFits fits;
    CurveFits& curve = fits.curve;
    std::size_t& a = curve.a;
    std::size_t& b = curve.b;
    a = pull.begin;
    while (a < pull.end && samples[a].seconds < result.pullStartSeconds + kFullLoadSeconds)
        ++a;
    b = pull.end;
    while (b > a && samples[b - 1].seconds > result.pullEndSeconds - kLiftOffSeconds)
        --b;
    if (b - a < kMinFitPoints) {
        a = pull.begin;
        b = pull.end;
    }
    curve.noise = std::max(differenceNoise(samples, a, b), result.quality.resolutionRpm / std::sqrt(12.0));
    result.quality.noiseRpm = curve.noise;
    const double curveSeconds = samples[b - 1].seconds - samples[a].seconds;
    curve.perSecond = curveSeconds > 0 ? static_cast<double>(b - a - 1) / curveSeconds : 0;
    if (smoothing) {
        curve.fits = fixedFits(samples, a, b, *smoothing, kDegree);
        curve.narrower = fixedFits(samples, a, b, *smoothing / kNarrowerRatio, kDegree);
        result.smoothing = {"fixed", *smoothing};
        return fits;
    }
    const double narrowest =
        std::max(kNarrowestSeconds, curve.perSecond > 0 ? kNarrowestIntervals / curve.perSecond : 0.0);
    const double widest = std::max(narrowest, std::min(kWidestShare * curveSeconds, kWidestSeconds));
    AdaptiveFits chosen = adaptiveFits(samples, a, b, curve.noise, narrowest, widest, kAgreement, kDegree);
    fits.peaks = curve;
    fits.peaks->fits = std::move(chosen.agreeing);
    fits.peaks->narrower = std::move(chosen.agreeingNarrower);
    curve.fits = std::move(chosen.fits);
    curve.narrower = std::move(chosen.narrower);
    std::vector<double> widths(curve.fits.size());
    for (std::size_t k = 0; k < curve.fits.size(); ++k)
        widths[k] = curve.fits[k].width;
    result.smoothing = {"adaptive", medianOf(widths)};
    return fits;
}

// The half-widths of a point's engine power and torque: what one standard deviation of the
// fit's value and of its slope does to them, and what the width may cost (the bias its fit
// shows against the fit one width narrower).
void fillBands(const Model& model, const WindowFit& window, const Fit& below, double noise, DynoPoint& point)
{
    const Fit& fit = window.fit;
    const Model::Out out = model.at(fit.value, fit.slope);
    const Model::Out bySlope = model.at(fit.value, fit.slope + noise * std::sqrt(window.slopeVariance));
    const Model::Out byValue = model.at(fit.value + noise * std::sqrt(window.valueVariance), fit.slope);
    const Model::Out byWidth = model.at(below.value, below.slope);
    point.engineKwBand = std::hypot(kCoverage * std::hypot(bySlope.engineKw - out.engineKw,
                                                           byValue.engineKw - out.engineKw),
                                    kBiasPerDifference * (byWidth.engineKw - out.engineKw));
    point.engineNmBand = std::hypot(kCoverage * std::hypot(bySlope.engineNm - out.engineNm,
                                                           byValue.engineNm - out.engineNm),
                                    kBiasPerDifference * (byWidth.engineNm - out.engineNm));
}

// Where the car would have to accelerate faster than tyres grip: the first sample of the curve
// there and the most acceleration from it on; at is `none` where there is no such sample.
struct GripLost {
    std::size_t at = 0;
    double acceleration = 0;
};

// The result's curve, in time order: each sample of the curve with its fit and, with the car's
// inputs, its force, powers, torques and their bands.
GripLost fillCurve(const Samples& samples, const CurveFits& curve, const Model* model, std::size_t none,
                   DynoResult& result)
{
    const std::vector<double> raw = rawRates(samples, curve.a, curve.b);
    GripLost lost{none, 0};
    result.curve.resize(curve.b - curve.a);
    for (std::size_t i = curve.a; i < curve.b; ++i) {
        const WindowFit& window = curve.fits[i - curve.a];
        const Fit& fit = window.fit;
        DynoPoint& point = result.curve[i - curve.a];
        point.sample = i;
        point.seconds = samples[i].seconds;
        point.rawRpm = samples[i].value;
        point.rpm = fit.value;
        point.rpmPerSecond = fit.slope;
        point.omega = fit.value * kRadPerRpm;
        if (model == nullptr)
            continue;
        const Model::Out out = model->at(fit.value, fit.slope);
        point.speedMps = out.speed;
        point.accelerationMps2 = out.acceleration;
        point.forceN = out.force;
        point.wheelKw = out.wheelKw;
        point.wheelNm = out.wheelNm;
        point.engineKw = out.engineKw;
        point.engineNm = out.engineNm;
        const Model::Out rawOut = model->at(samples[i].value, raw[i - curve.a]);
        point.rawEngineKw = rawOut.engineKw;
        point.rawEngineNm = rawOut.engineNm;
        fillBands(*model, window, curve.narrower[i - curve.a].fit, curve.noise, point);
        if (out.acceleration > kMaxGripAcceleration && lost.at == none)
            lost.at = i;
        if (lost.at != none)
            lost.acceleration = std::max(lost.acceleration, out.acceleration);
    }
    return lost;
}

// The warning of a pull that slips: a sudden jump of the engine speed or, failing that, an
// acceleration of the car beyond grip, whichever comes first.
void noteSlip(const Samples& samples, const PullFinding& pull, const GripLost& lost, DynoQuality& quality)
{
    std::size_t flareAt = pull.end;
    const bool flare =
        findFlare(samples, pull.begin, pull.end, robustNoise(samples, pull.begin, pull.fits), pull.quantum,
                  flareAt);
    if (flare && flareAt <= lost.at) {
        quality.slip = true;
        quality.slipRpm = samples[flareAt].value;
        quality.warning = slipText(quality.slipRpm, "a sudden jump");
    } else if (lost.at != pull.end) {
        quality.slip = true;
        quality.slipRpm = samples[lost.at].value;
        std::array<char, 64> how{};
        std::snprintf(how.data(), how.size(), "as if the car accelerated at %.1f g",
                      lost.acceleration / kGravity);
        quality.warning = slipText(quality.slipRpm, how.data());
    }
}

// The peaks as read from the curve (in rising rpm) and from the fits one width narrower.
struct PeakReading {
    // The points the fit supports, and their engine speeds, powers and torques: a point whose
    // window came out narrow carries the noise of a narrow window, and would stand above the
    // curve.
    std::vector<std::size_t> used;
    std::vector<double> rpms;
    std::vector<double> kws;
    std::vector<double> nms;
    // The torque peak's own engine speeds, and its points fitted again past a bend (see
    // leanPastBend), by their place in `used`.
    std::vector<double> nmRpms;
    std::vector<std::pair<std::size_t, WindowFit>> leaned;
    double kwShare = 0;
    double nmShare = 0;
    PeakFound kwPeak;
    PeakFound nmPeak;
    PeakFound kwBelow;
    PeakFound nmBelow;
    double kwValue = 0; // the power peak of no width
};

// Boost arriving within a few tenths of a second just below the torque peak is a bend a cubic
// across it cannot follow: a centred window that takes it in rings above the plateau after it, by
// a share of the rise that no narrower width takes out. The bend is placed where the slope of the
// fits that follow the bends rises fastest, within the top point's window before it. Where the
// slope clearly steps there, each point past the bend whose window takes it in is fitted again
// over a window of the same width that leans forward to open where the bend ends.
void leanPastBend(const Samples& samples, const CurveFits& fits, const CurveFits& following, const Model& model,
                  const std::vector<std::size_t>& sampleOf, PeakReading& reading)
{
    const std::size_t top = reading.nmPeak.lo;
    const std::size_t topSample = sampleOf[top];
    const WindowFit& atTop = fits.fits[topSample - fits.a];
    const double from = samples[topSample].seconds - atTop.width;
    double steepest = 0;
    std::size_t bendAt = 0;
    const auto riseAt = [&](std::size_t i) {
        const double dt = samples[i + 1].seconds - samples[i - 1].seconds;
        return dt > 0 ? (following.fits[i + 1 - following.a].fit.slope - following.fits[i - 1 - following.a].fit.slope) /
                            dt
                      : 0.0;
    };
    for (std::size_t i = std::max(topSample, following.a + 1) - 1; i > following.a && samples[i].seconds >= from;
         --i) {
        const double rise = riseAt(i);
        if (rise > steepest) {
            steepest = rise;
            bendAt = i;
        }
    }
    if (steepest <= 0)
        return;
    const double bend = samples[bendAt].seconds;
    std::size_t lo = bendAt;
    std::size_t hi = bendAt;
    while (lo > fits.a && samples[lo - 1].seconds >= bend - atTop.width / 2)
        --lo;
    while (hi < fits.b && samples[hi].seconds <= bend + atTop.width / 2)
        ++hi;
    const SlopeStep step = slopeStepAt(samples, lo, hi, bend, fits.noise);
    if (step.step < kBendShare * atTop.fit.slope || step.z < kBendZ)
        return;
    // The windows open where the slope's rise has fallen to kBendEndShare of its fastest.
    double opens = bend;
    for (std::size_t i = bendAt; i + 1 < topSample; ++i) {
        opens = samples[i].seconds;
        if (riseAt(i) < kBendEndShare * steepest)
            break;
    }
    for (std::size_t k = 0; k < sampleOf.size(); ++k) {
        const std::size_t i = sampleOf[k];
        const WindowFit& window = fits.fits[i - fits.a];
        if (samples[i].seconds <= opens || samples[window.lo].seconds >= opens)
            continue;
        const double lead = std::clamp((samples[i].seconds - opens) / window.width, kLeastLead, 0.5);
        WindowFit leaned = SlidingFit(samples, fits.a, fits.b, window.width, kDegree, lead).at(i);
        reading.nmRpms[k] = leaned.fit.value;
        reading.nms[k] = model.at(leaned.fit.value, leaned.fit.slope).engineNm;
        reading.leaned.emplace_back(k, std::move(leaned));
    }
    if (!reading.leaned.empty())
        reading.nmPeak = peakOf(reading.nmRpms, reading.nms, reading.nmShare);
}

// The peaks; the torque peak read past a bend below it where the fits that follow the bends
// (`following`, none where the width is given) show one.
PeakReading readPeaks(const Samples& samples, const std::vector<DynoPoint>& curve, const CurveFits& fits,
                      const CurveFits* following, const Model& model)
{
    PeakReading reading;
    reading.used = supportedPoints(curve);
    const std::size_t count = reading.used.size();
    reading.rpms.resize(count);
    reading.kws.resize(count);
    reading.nms.resize(count);
    std::vector<double> rpmsBelow(count);
    std::vector<double> kwsBelow(count);
    std::vector<double> nmsBelow(count);
    std::vector<std::size_t> sampleOf(count);
    for (std::size_t k = 0; k < count; ++k) {
        const DynoPoint& point = curve[reading.used[k]];
        reading.rpms[k] = point.rpm;
        reading.kws[k] = point.engineKw;
        reading.nms[k] = point.engineNm;
        sampleOf[k] = point.sample;
        const Fit& below = fits.narrower[point.sample - fits.a].fit;
        const Model::Out out = model.at(below.value, below.slope);
        rpmsBelow[k] = below.value;
        kwsBelow[k] = out.engineKw;
        nmsBelow[k] = out.engineNm;
    }
    const auto topOf = [](const std::vector<double>& values) {
        return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
    };
    const std::size_t kwTop = topOf(reading.kws);
    const std::size_t nmTop = topOf(reading.nms);
    reading.kwShare = peakShare(reading.kws[kwTop], curve[reading.used[kwTop]].engineKwBand);
    reading.nmShare = peakShare(reading.nms[nmTop], curve[reading.used[nmTop]].engineNmBand);
    reading.kwPeak = peakOf(reading.rpms, reading.kws, reading.kwShare);
    reading.nmPeak = peakOf(reading.rpms, reading.nms, reading.nmShare);
    reading.nmRpms = reading.rpms;
    if (following != nullptr)
        leanPastBend(samples, fits, *following, model, sampleOf, reading);
    reading.kwBelow = peakOf(rpmsBelow, kwsBelow, reading.kwShare);
    reading.nmBelow = peakOf(rpmsBelow, nmsBelow, reading.nmShare);
    // A power peak is a smooth maximum, where the fits' bias grows with the fourth power of their
    // width: the peaks of the two widths give the peak of no width. A torque peak often sits at a
    // corner of the curve (boost arriving), where the bias follows no such law.
    reading.kwValue = reading.kwBelow.value + (reading.kwBelow.value - reading.kwPeak.value) / kExtrapolation;
    return reading;
}

// The peaks of replicates of the pull.
struct PeakReplicates {
    std::vector<double> kw;
    std::vector<double> kwRpm;
    std::vector<double> nm;
    std::vector<double> nmRpm;
};

// The replicates: each sample's own residual, widened by the share its fit took of it (its
// leverage), given a random sign, laid onto the fitted trace and carried through the same fits
// and the same peak finding near the peaks. Signs rather than draws from all residuals keep the
// noise where it is: the rounding of the times to ticks is noise in proportion to the rise,
// larger at the top of a pull than at its start.
PeakReplicates replicatePeaks(const Samples& samples, const CurveFits& curve,
                              const std::vector<DynoPoint>& points, const PeakReading& reading,
                              const Model& model)
{
    const std::size_t a = curve.a;
    const std::size_t b = curve.b;
    std::vector<double> residuals(b - a);
    bool scattered = false;
    for (std::size_t i = a; i < b; ++i) {
        const double leverage = std::min(curve.fits[i - a].valueVariance, kMostLeverage);
        residuals[i - a] = (samples[i].value - curve.fits[i - a].fit.value) / std::sqrt(1 - leverage);
        scattered = scattered || residuals[i - a] != 0;
    }
    // The points near either peak, in rising rpm: each peak's points and as many again either side.
    const std::size_t count = reading.used.size();
    const auto around = [&](const PeakFound& peak) {
        const std::size_t extra = peak.hi - peak.lo + 2 * kMinFitPoints;
        const std::size_t from = peak.lo > extra ? peak.lo - extra : 0;
        const std::size_t to = std::min(count - 1, peak.hi + extra);
        std::vector<std::size_t> near;
        for (std::size_t k = from; k <= to; ++k)
            near.push_back(k);
        return near;
    };
    const std::vector<std::size_t> kwNear = around(reading.kwPeak);
    const std::vector<std::size_t> nmNear = around(reading.nmPeak);
    const double work = static_cast<double>(b - a + kwNear.size() + nmNear.size());
    const int replicates =
        std::clamp(static_cast<int>(kReplicateBudget / work), kFewestReplicates, kReplicates);
    Perturbation perturbation(samples, a, b);
    Draws draws(0x5EED + (b - a));
    std::vector<double> drawn(b - a);
    std::vector<double> rpmSet;
    std::vector<double> valueSet;
    const auto peakOfReplicate = [&](const std::vector<std::size_t>& near, const std::vector<WindowFit>& from,
                                     bool torque, double share) {
        rpmSet.resize(near.size());
        valueSet.resize(near.size());
        for (std::size_t k = 0; k < near.size(); ++k) {
            const WindowFit* window = &from[points[reading.used[near[k]]].sample - a];
            if (torque) {
                const auto leaned = std::lower_bound(
                    reading.leaned.begin(), reading.leaned.end(), near[k],
                    [](const std::pair<std::size_t, WindowFit>& x, std::size_t place) { return x.first < place; });
                if (leaned != reading.leaned.end() && leaned->first == near[k])
                    window = &leaned->second;
            }
            const Fit change = perturbation.change(*window);
            const Model::Out out = model.at(window->fit.value + change.value, window->fit.slope + change.slope);
            rpmSet[k] = window->fit.value + change.value;
            valueSet[k] = torque ? out.engineNm : out.engineKw;
        }
        return peakOf(rpmSet, valueSet, share);
    };
    PeakReplicates peaks;
    for (int r = 0; r < replicates && scattered; ++r) {
        for (std::size_t k = 0; k < drawn.size(); ++k)
            drawn[k] = draws.below(2) == 0 ? residuals[k] : -residuals[k];
        perturbation.load(drawn);
        const PeakFound kw = peakOfReplicate(kwNear, curve.fits, false, reading.kwShare);
        const PeakFound kwBelow = peakOfReplicate(kwNear, curve.narrower, false, reading.kwShare);
        peaks.kw.push_back(kwBelow.value + (kwBelow.value - kw.value) / kExtrapolation);
        peaks.kwRpm.push_back(kw.rpm);
        const PeakFound nm = peakOfReplicate(nmNear, curve.fits, true, reading.nmShare);
        peaks.nm.push_back(nm.value);
        peaks.nmRpm.push_back(nm.rpm);
    }
    return peaks;
}

// The half-widths about the peaks as read: the replicates' spread and their offset from the
// peaks, the bias of the width, and on a flat top how far the curve stays within the figure's
// uncertainty of its peak (the engine speed of the peak is no better known than that).
PeakUncertainty uncertaintyOf(const PeakReading& reading, const PeakReplicates& peaks, double resolutionRpm)
{
    const auto halfWidth = [](const std::vector<double>& values, double estimate) {
        if (values.empty())
            return 0.0;
        double sum = 0;
        for (double v : values)
            sum += (v - estimate) * (v - estimate);
        return kCoverage * std::sqrt(sum / static_cast<double>(values.size()));
    };
    const auto bias = [](double wide, double narrow) { return kBiasPerDifference * std::abs(wide - narrow); };
    const auto combined = [](double spread, double offset, double floor) {
        return std::max(kMargin * std::hypot(spread, offset), floor);
    };
    const PeakFound& kwPeak = reading.kwPeak;
    const PeakFound& nmPeak = reading.nmPeak;
    PeakUncertainty u;
    u.engineKw = combined(halfWidth(peaks.kw, reading.kwValue), std::abs(reading.kwValue - kwPeak.value),
                          kFloorShare * reading.kwValue);
    u.powerRpm =
        combined(halfWidth(peaks.kwRpm, kwPeak.rpm), bias(kwPeak.rpm, reading.kwBelow.rpm), resolutionRpm);
    u.engineNm = combined(halfWidth(peaks.nm, nmPeak.value), bias(nmPeak.value, reading.nmBelow.value),
                          kFloorShare * nmPeak.value);
    u.torqueRpm =
        combined(halfWidth(peaks.nmRpm, nmPeak.rpm), bias(nmPeak.rpm, reading.nmBelow.rpm), resolutionRpm);
    const auto flatness = [](const std::vector<double>& rpms, const std::vector<double>& values,
                             const PeakFound& peak, double half) {
        std::size_t lo = peak.lo;
        std::size_t hi = peak.hi;
        while (lo > 0 && values[lo - 1] >= peak.value - half)
            --lo;
        while (hi + 1 < values.size() && values[hi + 1] >= peak.value - half)
            ++hi;
        return std::max(peak.rpm - rpms[lo], rpms[hi] - peak.rpm);
    };
    u.powerRpm = std::max(u.powerRpm, flatness(reading.rpms, reading.kws, kwPeak, u.engineKw));
    u.torqueRpm = std::max(u.torqueRpm, flatness(reading.nmRpms, reading.nms, nmPeak, u.engineNm));
    return u;
}

// Adds to the quality's warning where the peaks cannot be given within kPromisedShare, with
// why: what the curve covers once its unsupported ends are gone, its rate, noise and rise.
void warnIfUnsure(const DynoResult& result, const CurveFits& curve, std::optional<double> smoothing,
                  DynoQuality& quality)
{
    const PeakUncertainty& u = *result.uncertainty;
    const double share = std::max(u.engineKw / std::max(result.peakPower->engineKw, 1e-9),
                                  u.engineNm / std::max(result.peakTorque->engineNm, 1e-9));
    if (share <= kPromisedShare)
        return;
    double first = result.curve.front().seconds;
    double last = first;
    for (const DynoPoint& point : result.curve) {
        first = std::min(first, point.seconds);
        last = std::max(last, point.seconds);
    }
    const double fullLoadSeconds = last - first;
    const double rise =
        fullLoadSeconds > 0 ? (result.curve.back().rpm - result.curve.front().rpm) / fullLoadSeconds : 0;
    const std::string text =
        uncertaintyText(share, u, fullLoadSeconds, curve.perSecond, curve.noise, rise, smoothing);
    quality.warning = quality.warning.empty() ? text : quality.warning + "; " + text;
}

// The result's curve from the fits that follow the bends, over the part of the pull that both
// they and the widest windows support (`supported`, in time order): the widest windows are the
// surer at the ends, and where the two disagree about an end the narrower fits' noise is not
// shown either.
void showFollowingFits(const Samples& samples, const CurveFits& curve, const Model* model,
                       const std::vector<DynoPoint>& supported, DynoResult& result)
{
    DynoResult following;
    fillCurve(samples, curve, model, curve.b, following);
    std::vector<DynoPoint> own = following.curve;
    if (model != nullptr)
        trimUnsupported(own);
    std::size_t first = supported.front().sample;
    std::size_t last = supported.back().sample;
    if (std::min(last, own.back().sample) >= std::max(first, own.front().sample) + kMinFitPoints) {
        first = std::max(first, own.front().sample);
        last = std::min(last, own.back().sample);
    }
    result.curve.assign(following.curve.begin() + static_cast<std::ptrdiff_t>(first - curve.a),
                        following.curve.begin() + static_cast<std::ptrdiff_t>(last - curve.a + 1));
}

DynoResult analyseOrdered(const Samples& samples, const Car& car, const AirSetup& air,
                          std::optional<double> smoothing)
{
    DynoResult result;
    result.missing = missingOptions(car);
    RunSetup setup{car, air, smoothing};
    result.message = setupProblem(setup);
    if (!result.message.empty())
        return result;
    result.airDensity = airDensity(air);
    result.correctionFactor = correctionFactor(air);
    fillQuality(samples, result.quality);

    PullFinding pull;
    if (!findPull(samples, smoothing, result, pull))
        return result;
    const PullFits fits = fitCurve(samples, pull, smoothing, result);
    const CurveFits& curve = fits.curve;
    const CurveFits& widest = fits.forPeaks();
    const bool power = result.missing.empty();
    const Model model = power ? modelOf(car, result.airDensity, result.correctionFactor) : Model{};
    const GripLost lost = fillCurve(samples, widest, power ? &model : nullptr, pull.end, result);
    noteSlip(samples, pull, lost, result.quality);
    // The points the widest windows support, from which the peaks are read.
    std::vector<DynoPoint> supported = result.curve;
    if (power)
        trimUnsupported(supported);
    if (fits.peaks)
        showFollowingFits(samples, curve, power ? &model : nullptr, supported, result);
    else
        result.curve = supported;
    const auto byRpm = [](const DynoPoint& x, const DynoPoint& y) { return x.rpm < y.rpm; };
    std::stable_sort(result.curve.begin(), result.curve.end(), byRpm);
    if (!power)
        return result;
    std::stable_sort(supported.begin(), supported.end(), byRpm);
    const PeakReading reading = readPeaks(samples, supported, widest, fits.peaks ? &curve : nullptr, model);
    const PeakReplicates peaks = replicatePeaks(samples, widest, supported, reading, model);
    result.peakPower = PowerPeak{reading.kwValue * model.keep, reading.kwValue, reading.kwPeak.rpm,
                                 reading.kwPeak.atEnd};
    // The highest point of a noisy flat top stands above the top by the noise, and the replicates,
    // whose truth is the fitted curve, show by how much: the torque peak is taken down by that.
    // A power peak is a smooth maximum, whose bias the extrapolation of the widths takes out.
    const PeakFound& nmPeak = reading.nmPeak;
    const double nmValue = peaks.nm.empty() ? nmPeak.value : 2 * nmPeak.value - meanOf(peaks.nm);
    result.peakTorque = TorquePeak{nmValue * model.keep, nmValue, nmPeak.rpm, nmPeak.atEnd};
    result.uncertainty = uncertaintyOf(reading, peaks, result.quality.resolutionRpm);
    warnIfUnsure(result, widest, smoothing, result.quality);
    return result;
}

} // namespace

DynoResult analyseDyno(const Samples& samples, const Car& car, const AirSetup& air,
                       std::optional<double> smoothingSeconds)
{
    const bool ordered = std::is_sorted(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        return a.seconds < b.seconds;
    });
    if (ordered)
        return analyseOrdered(samples, car, air, smoothingSeconds);
    // A recording that does not hold its samples in time order is analysed in time order; the
    // points still name the samples by their place in the recording.
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return samples[a].seconds < samples[b].seconds; });
    Samples sorted(samples.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        sorted[k] = samples[order[k]];
    DynoResult result = analyseOrdered(sorted, car, air, smoothingSeconds);
    for (DynoPoint& point : result.curve)
        point.sample = order[point.sample];
    return result;
}

} // namespace quillon::analysis
