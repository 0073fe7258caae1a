#include "analysis/runs/launchstart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quillon::analysis {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

// The launches of the model: a take-up of up to kLongestTakeupSeconds (a clutch let in hard or a
// tyre loading up takes 0.1 to 0.3 s, a gentle clutch longer; a model that stopped at 0.3 s
// would state the starts of the gentle ones too narrow, placing them late by up to half the
// excess and outside their uncertainty, so it allows 0.4 s at the price of a wider start for
// every launch the first readings cannot tell from such a take-up), an acceleration of up to
// kHighestKmhPerSecond (2.8 g), a start before the first moving reading and at most
// kLookBackSeconds before the last 0 km/h reading ahead of it (a 0 says only that the car was below
// half a km/h: it may have been moving for a while already; where samples were lost, the gap
// between the two holds the start).
// Starts and take-ups are tried on grids of these steps; the spread of the starts allowed is
// widened by a step of its grid, so that it holds a true start between two of its points, and by
// kModelSeconds for a launch whose acceleration drifts over the window where the model's is even.
constexpr double kLongestTakeupSeconds = 0.4;
constexpr double kTakeupStepSeconds = 0.01;
constexpr double kStartStepSeconds = 0.002;
constexpr double kLookBackSeconds = 0.8;
// However long a pause before the first moving reading, no start is tried earlier than this
// before it: an even acceleration from rest over that long is no launch the first readings can
// place, and the grid of starts, the work and the trace of the launch stay bounded.
constexpr double kLongestLaunchSeconds = 8;
constexpr double kHighestKmhPerSecond = 100;
constexpr double kModelSeconds = 0.008;

// The readings held against the model: the 0 km/h readings of the look-back and the moving
// ones of the first kWindowSeconds (at least kWindowReadings of them): long enough for the
// readings to fix the even part of the launch, short enough that grip rather than a gear
// change or the engine's power still sets the acceleration.
constexpr double kWindowSeconds = 0.7;
constexpr std::size_t kWindowReadings = 4;
// Past the take-up the acceleration of a launch does not grow: drag, the power of the engine
// and each gear change only take from it. So the moving readings of the next kBoundSeconds after
// the window say that the even launch of the model, carried on, would have been at least as fast
// as each of them: they bound its acceleration from below (a gear change or a fading engine
// below the carried-on launch is no conflict), where the window's few readings may let a weak
// launch started early pass.
constexpr double kBoundSeconds = 2.0;

// A reading is the speed rounded to the nearest km/h: the true speed lies within half a km/h
// of it, and below half a km/h for a reading of 0. Where no launch of the model fits the
// readings so (a bump of the road, a sensor's wobble, a launch unlike the model), the intervals
// are widened by these steps in turn and the first that admits a launch is taken.
constexpr double kRoundingKmh = 0.5;
constexpr std::array<double, 9> kSlackKmh{0, 0.05, 0.1, 0.2, 0.35, 0.5, 0.75, 1.0, 1.5};

struct Reading {
    double seconds = 0;
    double kmh = 0;
    bool boundsFromBelow = false; // a reading past the window (see kBoundSeconds)
};

// The speed of a launch with an acceleration of 1 km/h per second, s seconds after its start:
// the speed of any launch of that start and take-up is its acceleration times this.
double rampAt(double s, double takeup)
{
    if (s <= 0)
        return 0;
    if (s < takeup)
        return s * s / (2 * takeup);
    return s - takeup / 2;
}

// A start and take-up that the readings allow, with the accelerations that then fit them.
struct Allowed {
    double startSeconds = 0;
    double takeupSeconds = 0;
    double lowestKmhPerSecond = 0;
    double highestKmhPerSecond = 0;
};

// Every start and take-up of the grids that fits the readings with their intervals widened by
// slack. For one of them the speed at each reading is the acceleration times rampAt, so each
// reading bounds the acceleration from both sides and the launch fits where the bounds meet.
void allowLaunches(const std::vector<Reading>& readings, double firstMovingSeconds, double earliestSeconds,
                   double slack, std::vector<Allowed>& allowed)
{
    allowed.clear();
    const auto starts =
        static_cast<std::size_t>(std::ceil((firstMovingSeconds - earliestSeconds) / kStartStepSeconds));
    const auto takeups = static_cast<std::size_t>(std::lround(kLongestTakeupSeconds / kTakeupStepSeconds));
    for (std::size_t k = 0; k <= starts; ++k) {
        const double start = firstMovingSeconds - static_cast<double>(k) * kStartStepSeconds;
        for (std::size_t m = 0; m <= takeups; ++m) {
            const double takeup = static_cast<double>(m) * kTakeupStepSeconds;
            double lowest = 0;
            double highest = kHighestKmhPerSecond;
            for (const Reading& reading : readings) {
                const double ramp = rampAt(reading.seconds - start, takeup);
                const double low = reading.kmh > 0 ? reading.kmh - kRoundingKmh - slack : 0;
                if (ramp <= 0) {
                    if (low > 0)
                        highest = -1; // moving before the start
                } else {
                    lowest = std::max(lowest, low / ramp);
                    if (!reading.boundsFromBelow)
                        highest = std::min(highest, (reading.kmh + kRoundingKmh + slack) / ramp);
                }
                if (lowest > highest)
                    break;
            }
            if (lowest <= highest)
                allowed.push_back({start, takeup, lowest, highest});
        }
    }
}

// The time at which the launch has covered metres, found by halving: its distance rises with
// time. Absent when it has not by `latest`.
std::optional<double> timeAtMetres(const LaunchCurve& curve, double metres, double latest)
{
    if (curve.metresAt(latest) < metres)
        return std::nullopt;
    double lo = curve.startSeconds;
    double hi = latest;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (curve.metresAt(mid) < metres ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The spread of a quantity over the launches allowed: its lowest and highest value.
struct Spread {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool complete = true; // false when some allowed launch has no value

    void add(double value)
    {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool any() const { return low <= high; }
    double middle() const { return (low + high) / 2; }
    double halfWidth() const { return (high - low) / 2; }
};

} // namespace

double LaunchCurve::kmhAt(double seconds) const
{
    return kmhPerSecond * rampAt(seconds - startSeconds, takeupSeconds);
}

double LaunchCurve::kmhPerSecondAt(double seconds) const
{
    const double s = seconds - startSeconds;
    if (s <= 0)
        return 0;
    return s < takeupSeconds ? kmhPerSecond * s / takeupSeconds : kmhPerSecond;
}

double LaunchCurve::metresAt(double seconds) const
{
    const double s = seconds - startSeconds;
    if (s <= 0)
        return 0;
    const double takeup = takeupSeconds;
    const double kmhSeconds =
        s < takeup ? s * s * s / (6 * takeup) : takeup * takeup / 6 + s * (s - takeup) / 2;
    return kmhPerSecond * kmhSeconds / kKmhPerMetrePerSecond;
}

namespace {

// The earliest start tried: kLookBackSeconds before the last 0 km/h reading before run[firstMoving],
// and at most kLongestLaunchSeconds before run[firstMoving].
double earliestStart(const std::vector<Sample>& run, std::size_t firstMoving)
{
    return std::max(run[firstMoving - 1].seconds - kLookBackSeconds,
                    run[firstMoving].seconds - kLongestLaunchSeconds);
}

// The readings the model is held against (see kWindowSeconds), then those that bound it from below
// (see kBoundSeconds), in rising time; empty when the run has fewer than kWindowReadings moving
// ones.
std::vector<Reading> launchReadings(const std::vector<Sample>& run, std::size_t firstMoving, std::size_t end)
{
    const double earliest = earliestStart(run, firstMoving);
    const double firstMovingSeconds = run[firstMoving].seconds;
    std::vector<Reading> readings;
    for (std::size_t j = firstMoving; j-- > 0 && run[j].seconds >= earliest;)
        if (run[j].value <= 0)
            readings.push_back({run[j].seconds, 0});
    std::reverse(readings.begin(), readings.end());
    std::size_t moving = 0;
    bool past = false;
    for (std::size_t j = firstMoving; j < end && run[j].value > 0; ++j, ++moving) {
        const double after = run[j].seconds - firstMovingSeconds;
        past = past || (after > kWindowSeconds && moving >= kWindowReadings);
        if (past && after > kWindowSeconds + kBoundSeconds)
            break;
        readings.push_back({run[j].seconds, run[j].value, past});
    }
    if (moving < kWindowReadings)
        readings.clear();
    return readings;
}

// The start of the launches allowed: the middle of the earliest and the latest, and half their
// spread widened for the grid and the model.
void placeStart(const std::vector<Allowed>& allowed, LaunchStart& result)
{
    Spread start;
    for (const Allowed& launch : allowed)
        start.add(launch.startSeconds);
    result.seconds = start.middle();
    result.uncertaintySeconds = start.halfWidth() + kStartStepSeconds + kModelSeconds;
}

// The first foot over the launches allowed, and the launch allowed whose start is nearest the
// one given, with the middle of its accelerations, as the trace of the run. The first foot is
// covered at a time that rises with the start and the take-up and falls with the acceleration:
// its spread is that over the ends of each launch's accelerations.
void placeFirstFoot(const std::vector<Allowed>& allowed, double firstFootMetres, LaunchStart& result)
{
    Spread firstFoot;
    double nearest = std::numeric_limits<double>::infinity();
    for (const Allowed& launch : allowed) {
        for (double kmhPerSecond : {launch.lowestKmhPerSecond, launch.highestKmhPerSecond}) {
            const LaunchCurve curve{launch.startSeconds, launch.takeupSeconds, kmhPerSecond};
            if (const std::optional<double> at = timeAtMetres(curve, firstFootMetres, result.untilSeconds))
                firstFoot.add(*at);
            else
                firstFoot.complete = false;
        }
        const double off = std::abs(launch.startSeconds - result.seconds);
        if (off < nearest) {
            nearest = off;
            result.curve = {launch.startSeconds, launch.takeupSeconds,
                            (launch.lowestKmhPerSecond + launch.highestKmhPerSecond) / 2};
        }
    }
    if (firstFoot.any() && firstFoot.complete) {
        result.firstFootSeconds = firstFoot.middle();
        result.firstFootUncertaintySeconds = firstFoot.halfWidth() + kStartStepSeconds + kModelSeconds;
    }
}

} // namespace

LaunchStart placeLaunch(const std::vector<Sample>& run, std::size_t firstMoving, std::size_t end,
                        double firstFootMetres)
{
    LaunchStart result;
    if (firstMoving == 0 || firstMoving >= end)
        return result;
    const std::vector<Reading> readings = launchReadings(run, firstMoving, end);
    if (readings.empty())
        return result;
    for (const Reading& reading : readings)
        if (!reading.boundsFromBelow)
            result.untilSeconds = reading.seconds;

    std::vector<Allowed> allowed;
    for (double slack : kSlackKmh) {
        allowLaunches(readings, run[firstMoving].seconds, earliestStart(run, firstMoving), slack, allowed);
        if (allowed.empty())
            continue;
        result.placed = true;
        result.slackKmh = slack;
        placeStart(allowed, result);
        placeFirstFoot(allowed, firstFootMetres, result);
        return result;
    }
    return result;
}

} // namespace quillon::analysis
