#include "analysis/runs/acceleration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/runs/launchstart.h"
#include "analysis/runs/localfit.h"

namespace quillon::analysis {
namespace {

constexpr double kFootMetres = 0.3048;
constexpr double kMileMetres = 1609.344;
constexpr double kMphKmh = 1.609344;
constexpr double kKmhPerMetrePerSecond = 3.6;

// The figures of a timeslip, in report order: the intervals between two speeds (km/h), then the
// distances from the start (metres). This table is all that names them.
enum class FigureKind { Interval, Distance };
struct FigureRow {
    FigureKind kind;
    std::string_view name;
    double from; // interval: the lower speed in km/h; distance: metres
    double to;   // interval: the upper speed in km/h; distance: unused
};
constexpr std::array<FigureRow, kIntervalCount + kDistanceCount> kFigures{{
    {FigureKind::Interval, "0-60 mph", 0, 60 * kMphKmh},
    {FigureKind::Interval, "0-100 km/h", 0, 100},
    {FigureKind::Interval, "0-200 km/h", 0, 200},
    {FigureKind::Interval, "60-130 mph", 60 * kMphKmh, 130 * kMphKmh},
    {FigureKind::Interval, "100-200 km/h", 100, 200},
    {FigureKind::Distance, "60 ft", 60 * kFootMetres, 0},
    {FigureKind::Distance, "330 ft", 330 * kFootMetres, 0},
    {FigureKind::Distance, "1/8 mile", kMileMetres / 8, 0},
    {FigureKind::Distance, "1000 ft", 1000 * kFootMetres, 0},
    {FigureKind::Distance, "1/4 mile", kMileMetres / 4, 0},
}};

// How far the trace must go for the figures of a kind: the highest speed or the farthest distance
// of the table up to limit (0 when none is).
constexpr double reach(FigureKind kind, double limit)
{
    double farthest = 0;
    for (const FigureRow& row : kFigures) {
        const double value = kind == FigureKind::Interval ? row.to : row.from;
        if (row.kind == kind && value <= limit)
            farthest = std::max(farthest, value);
    }
    return farthest;
}
constexpr double kFarthestMetres = reach(FigureKind::Distance, std::numeric_limits<double>::infinity());

// Drag strips start the clock when the car has rolled this far from where it was staged.
constexpr double kRolloutMetres = kFootMetres;

// A quadratic over fewer samples than this would follow the rounding of the readings, not the car.
constexpr std::size_t kMinimumMovingSamples = 4;

// The fitted trace. Every moving sample gets the value and slope of a least-squares quadratic
// fitted to the samples around it (tricube weights, so that the trace does not jump when a
// sample enters or leaves the window). Whole km/h readings are a staircase whose steps last long
// at high speed (at 1.2 m/s² one km/h takes 0.23 s); a line through two raw samples puts the
// trace up to half a km/h off, which there is more than 0.1 s. A window that spans several steps
// averages the rounding out, and a quadratic rather than a line keeps the curvature of the run
// (the speed rising more slowly towards the top) from biasing the value at the centre. The window
// is the narrowest of these half-widths whose readings span kWindowSpanKmh, so that a brisk
// launch is not blurred while a slow pull near the top still gets enough steps.
constexpr std::array<double, 7> kHalfWidthsSeconds{0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
constexpr double kWindowSpanKmh = 4;
// At high sample rates the window is thinned to about this many samples, evenly, so that a node
// costs the same at any rate; at 10 samples a second no window is thinned.
constexpr std::size_t kMaximumFitSamples = 48;

// After its highest reading the run ends where the readings fall this far below it (lift-off or
// braking): what the car does after it is no figure of the run, while a cruise at the top, with
// its wobble of a km/h or two, still belongs to it.
constexpr double kLiftOffKmh = 5;

// Uncertainty of a time at a speed: the fitted trace stays within a quarter of a km/h of the true
// speed (the window spans several whole-km/h steps), which costs the time the car needs there to
// gain a quarter of a km/h, plus a share of the sample interval for the samples' own timing and
// the piece of trace between two of them.
constexpr double kTraceKmh = 0.25;
constexpr double kSampleShare = 0.3;
// A standstill start lies between two samples; the extrapolation bounded to them leaves this
// share of the interval more.
constexpr double kStartShare = 0.5;
// Below this rate (km/h per second) a speed is held so long that a time at it means little; the
// uncertainty is then that of this rate.
constexpr double kSlowestRiseKmhPerSecond = 0.1;
// The highest reading is within half a km/h of the speed it rounds.
constexpr double kReadingKmh = 0.5;

bool earlier(const Sample& a, const Sample& b)
{
    return a.seconds < b.seconds;
}

// The samples in rising time. The handheld keeps them newest first; the check for either order
// keeps the usual cases linear.
std::vector<Sample> inTimeOrder(const Samples& samples)
{
    std::vector<Sample> ordered(samples.begin(), samples.end());
    if (std::is_sorted(ordered.begin(), ordered.end(), earlier))
        return ordered;
    if (std::is_sorted(ordered.rbegin(), ordered.rend(), earlier)) {
        std::reverse(ordered.begin(), ordered.end());
        return ordered;
    }
    std::stable_sort(ordered.begin(), ordered.end(), earlier);
    return ordered;
}

// The weighted least-squares quadratic about sample i through the samples of [lo, hi) that lie
// a whole number of strides from it, over half-width halfWidth; a line or the weighted mean
// where the samples cannot carry more.
LocalFit fitWindow(const std::vector<Sample>& run, std::size_t lo, std::size_t hi, std::size_t i,
                   std::size_t stride, double halfWidth)
{
    const double centre = run[i].seconds;
    QuadraticSums sums;
    const auto add = [&](const Sample& sample) {
        const double u = (sample.seconds - centre) / halfWidth;
        const double a = 1 - std::abs(u * u * u);
        sums.add(u, sample.value, a * a * a);
    };
    for (std::size_t j = i + 1; j-- > lo;) {
        add(run[j]);
        if (j < lo + stride)
            break;
        j -= stride - 1;
    }
    for (std::size_t j = i + stride; j < hi; j += stride)
        add(run[j]);

    return sums.fit(0, halfWidth);
}

// The fitted trace at the moving samples [begin, end), asked in rising order. Each half-width
// keeps its window's bounds, which only move forwards, so a node costs the same at any sample
// rate and the trace stays linear in the run. The span of a window is read from its end samples:
// a run rises, so that is its span, and in a wobble the wider window it then takes is no loss.
class TraceFitter {
public:
    TraceFitter(const std::vector<Sample>& run, std::size_t begin, std::size_t end) : run_(run), end_(end)
    {
        lo_.fill(begin);
        hi_.fill(begin);
    }

    LocalFit at(std::size_t i)
    {
        const double centre = run_[i].seconds;
        for (std::size_t level = 0; level < kHalfWidthsSeconds.size(); ++level) {
            const double halfWidth = kHalfWidthsSeconds[level];
            std::size_t& lo = lo_[level];
            std::size_t& hi = hi_[level];
            while (lo < i && run_[lo].seconds <= centre - halfWidth)
                ++lo;
            hi = std::max(hi, i + 1);
            while (hi < end_ && run_[hi].seconds < centre + halfWidth)
                ++hi;
            if (std::abs(run_[hi - 1].value - run_[lo].value) >= kWindowSpanKmh ||
                level + 1 == kHalfWidthsSeconds.size()) {
                const std::size_t stride = 1 + (hi - lo - 1) / kMaximumFitSamples;
                return fitWindow(run_, lo, hi, i, stride, halfWidth);
            }
        }
        return {run_[i].value, 0};
    }

private:
    const std::vector<Sample>& run_;
    std::size_t end_;
    std::array<std::size_t, kHalfWidthsSeconds.size()> lo_{};
    std::array<std::size_t, kHalfWidthsSeconds.size()> hi_{};
};

// One point of the fitted trace, at a sample. Between two points the speed is taken as linear
// (over a tenth of a second the curvature of a run leaves far less than the rounding did), so the
// distance is the trapezoid and the times at a speed or a distance are solved within the segment.
struct Node {
    double seconds = 0;
    double kmh = 0;
    double slope = 0;  // km/h per second
    double metres = 0; // from the start
    // How far the fitted speed lies outside the half km/h about the node's own reading: where the
    // trace cannot follow the readings (a gear change cuts the drive for a moment and the speed
    // stalls), it is off by at least that much. 0 at a node between readings.
    double misfitKmh = 0;
};

struct Trace {
    std::vector<Node> nodes;
    // The readings it was fitted to, in rising time.
    const Sample* readings = nullptr;
    std::size_t readingCount = 0;
    bool standstill = true;
    // A speed above the highest reading by more than its rounding was never reached, whatever a
    // fit may overshoot.
    double ceilingKmh = 0;
    // The trace ends before the first reading at the recording's ceiling: what lies beyond it is
    // not measured, rather than not reached.
    bool cutAtCeiling = false;
};

// The position on the trace at a time within segment j (between nodes j-1 and j), and the largest
// misfit of the nodes within kMisfitSeconds of it.
struct Point {
    double seconds = 0;
    double kmh = 0;
    double slope = 0;
    double misfitKmh = 0;
};

constexpr double kMisfitSeconds = 0.3;

Point within(const Trace& trace, std::size_t j, double fraction)
{
    const Node& a = trace.nodes[j - 1];
    const Node& b = trace.nodes[j];
    Point point{a.seconds + fraction * (b.seconds - a.seconds), a.kmh + fraction * (b.kmh - a.kmh),
                a.slope + fraction * (b.slope - a.slope), 0};
    const double earliest = point.seconds - kMisfitSeconds;
    const double latest = point.seconds + kMisfitSeconds;
    for (std::size_t k = j; k-- > 0 && trace.nodes[k].seconds >= earliest;)
        point.misfitKmh = std::max(point.misfitKmh, trace.nodes[k].misfitKmh);
    for (std::size_t k = j; k < trace.nodes.size() && trace.nodes[k].seconds <= latest; ++k)
        point.misfitKmh = std::max(point.misfitKmh, trace.nodes[k].misfitKmh);
    return point;
}

// Where the trace first reaches kmh. The start itself for 0 km/h of a standstill run; absent
// when the run begins at or above the speed, or never reaches it.
std::optional<Point> atSpeed(const Trace& trace, double kmh)
{
    if (kmh > trace.ceilingKmh)
        return std::nullopt;
    const Node& first = trace.nodes.front();
    if (first.kmh >= kmh) {
        if (trace.standstill && kmh <= 0)
            return Point{first.seconds, first.kmh, first.slope, 0};
        return std::nullopt;
    }
    for (std::size_t j = 1; j < trace.nodes.size(); ++j) {
        const Node& a = trace.nodes[j - 1];
        const Node& b = trace.nodes[j];
        if (a.kmh < kmh && b.kmh >= kmh)
            return within(trace, j, (kmh - a.kmh) / (b.kmh - a.kmh));
    }
    return std::nullopt;
}

// Where the trace has covered metres from its start; within the segment the speed is linear, so
// the distance is quadratic in time and solved exactly.
std::optional<Point> atDistance(const Trace& trace, double metres)
{
    for (std::size_t j = 1; j < trace.nodes.size(); ++j) {
        const Node& a = trace.nodes[j - 1];
        const Node& b = trace.nodes[j];
        if (b.metres < metres)
            continue;
        const double span = b.seconds - a.seconds;
        if (span <= 0)
            return Point{b.seconds, b.kmh, b.slope, b.misfitKmh};
        // Metres left within the segment: (v0·τ + g·τ²/2) / 3.6 with v0 the speed at its start
        // and g its rate of change; the root taken in the cancellation-free form.
        const double left = (metres - a.metres) * kKmhPerMetrePerSecond;
        const double v0 = a.kmh;
        const double g = (b.kmh - a.kmh) / span;
        const double root = std::sqrt(std::max(0.0, v0 * v0 + 2 * g * left));
        const double tau = (v0 + root) > 0 ? 2 * left / (v0 + root) : 0;
        return within(trace, j, std::clamp(tau / span, 0.0, 1.0));
    }
    return std::nullopt;
}

// The time the trace needs around a point to gain kTraceKmh and what it misses the readings by
// there, plus the samples' share.
double uncertaintyAt(const Point& point, double sampleInterval)
{
    return kSampleShare * sampleInterval +
           (kTraceKmh + point.misfitKmh) / std::max(point.slope, kSlowestRiseKmhPerSecond);
}

// How much longer than the trace's rise there says the readings hold the whole km/h that holds a
// speed: where the drive is cut for a gear change just as the car reaches the speed, it stalls
// there, and the readings cannot tell when in the stall it passed the speed. The smoothed trace
// does not show the stall; its length is added to the uncertainty of the time at the speed.
double stallSeconds(const Trace& trace, const Point& point, double kmh)
{
    const Sample* first = trace.readings;
    const Sample* last = trace.readings + trace.readingCount;
    const double held = std::round(kmh);
    const auto before = [](const Sample& sample, double seconds) { return sample.seconds < seconds; };
    const Sample* at = std::lower_bound(first, last, point.seconds, before);
    const Sample* begin = at;
    while (begin != first && (begin - 1)->value == held)
        --begin;
    const Sample* end = at;
    while (end != last && end->value == held)
        ++end;
    if (end - begin < 2)
        return 0;
    const double heldFor = (end - 1)->seconds - begin->seconds;
    return std::max(0.0, heldFor - 1 / std::max(point.slope, kSlowestRiseKmhPerSecond));
}

double medianSpacing(const std::vector<Sample>& run, std::size_t begin, std::size_t end)
{
    std::vector<double> spacings;
    spacings.reserve(end - begin);
    for (std::size_t i = begin + 1; i < end; ++i)
        spacings.push_back(run[i].seconds - run[i - 1].seconds);
    if (spacings.empty())
        return 0;
    auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

// Where the figures timed from the start begin: the start less the rollout, with the uncertainty
// of whichever of the two ends the clock starts at.
struct Origin {
    double seconds = 0;
    double uncertaintySeconds = 0;
};

Origin originOf(const AccelerationResult& result)
{
    return {result.startSeconds + result.rolloutSeconds,
            result.rolloutApplied ? result.rolloutUncertaintySeconds : result.startUncertaintySeconds};
}

// The time between the two speeds of row; beyond is the limit of a speed past the trace.
void measureInterval(const Trace& trace, const FigureRow& row, const Origin& origin, double sampleInterval,
                     FigureLimit beyond, IntervalFigure& figure)
{
    const std::optional<Point> from = atSpeed(trace, row.from);
    const std::optional<Point> to = atSpeed(trace, row.to);
    if (!from || !to) {
        // Begun above the lower speed is not reached; the upper one past the trace may be.
        if (from || trace.nodes.front().kmh < row.from)
            figure.limit = beyond;
        return;
    }
    const bool fromStart = row.from <= 0;
    figure.seconds = to->seconds - (fromStart ? origin.seconds : from->seconds);
    figure.uncertaintySeconds =
        uncertaintyAt(*to, sampleInterval) + stallSeconds(trace, *to, row.to) +
        (fromStart ? origin.uncertaintySeconds
                   : uncertaintyAt(*from, sampleInterval) + stallSeconds(trace, *from, row.from));
    figure.limit = FigureLimit::None;
}

// The time to the distance of row, the speed at the mark and the trap speed before it.
void measureDistance(const Trace& trace, const FigureRow& row, const Origin& origin, double startSeconds,
                     double sampleInterval, FigureLimit beyond, DistanceFigure& figure)
{
    const std::optional<Point> at = atDistance(trace, row.from);
    if (!at) {
        figure.limit = beyond;
        return;
    }
    figure.seconds = at->seconds - origin.seconds;
    figure.kmhAtMark = at->kmh;
    // The trap: the 66 ft before the mark over the time the trace takes for them.
    if (row.from > kTrapMetres) {
        if (const std::optional<Point> entry = atDistance(trace, row.from - kTrapMetres);
            entry && at->seconds > entry->seconds)
            figure.kmh = kTrapMetres * kKmhPerMetrePerSecond / (at->seconds - entry->seconds);
    }
    // The start's error moves every distance time; a speed off by kTraceKmh throughout adds its
    // share of the distance, which the car covers at its speed there.
    figure.uncertaintySeconds = origin.uncertaintySeconds + kSampleShare * sampleInterval +
                                kTraceKmh * (at->seconds - startSeconds) / std::max(at->kmh, kTraceKmh);
    figure.uncertaintyKmh = kTraceKmh + at->slope * figure.uncertaintySeconds;
    figure.limit = FigureLimit::None;
}

// Fills every figure of the table from the trace (or, without a trace, only the names), timing
// from the start less the rollout.
void measureFigures(const Trace* trace, AccelerationResult& result)
{
    std::size_t interval = 0;
    std::size_t distance = 0;
    const Origin origin = originOf(result);
    // What is missing past the end of the trace was not reached, or not measured.
    const FigureLimit beyond =
        trace != nullptr && trace->cutAtCeiling ? FigureLimit::Ceiling : FigureLimit::NotReached;
    for (const FigureRow& row : kFigures) {
        if (row.kind == FigureKind::Interval) {
            IntervalFigure& figure = result.intervals[interval++];
            figure = {row.name, row.from, row.to, std::nullopt, 0, FigureLimit::NotReached};
            if (trace != nullptr)
                measureInterval(*trace, row, origin, result.sampleIntervalSeconds, beyond, figure);
        } else {
            DistanceFigure& figure = result.distances[distance++];
            figure = {row.name, row.from, std::nullopt, std::nullopt, std::nullopt, 0, 0,
                      FigureLimit::NotReached};
            if (trace != nullptr)
                measureDistance(*trace, row, origin, result.startSeconds, result.sampleIntervalSeconds,
                                beyond, figure);
        }
    }
}

// The start of a standstill run where no launch of the model fits its first readings (see
// launchstart.h). The car began to move about the last 0 km/h sample. A least-squares line
// through the first kLaunchSeconds of moving samples, carried back to 0 km/h, says where in that
// interval: the launch is the part of a run whose
// acceleration changes fastest (wheelspin, the first gear change), so the line is kept short
// rather than given the curvature of a longer window. The estimate is bounded to the interval;
// that also catches a line that says nothing (a launch whose first samples are level). A reading
// rounds to the nearest km/h, so a car may already creep before its last 0 km/h sample; the bound
// then puts the start late by at most the time the car takes to gain half a km/h.
struct LaunchLine {
    double start = 0;
    double slope = 0; // km/h per second
};

constexpr double kLaunchSeconds = 0.6;
// The spacing of the trace's points over the launch model.
constexpr double kLaunchNodeSeconds = 0.02;
constexpr std::size_t kLaunchMinimumSamples = 3;

LaunchLine launchLine(const std::vector<Sample>& run, std::size_t begin, std::size_t end)
{
    const double lastStill = run[begin - 1].seconds;
    const double firstMoving = run[begin].seconds;
    double count = 0;
    double sumT = 0;
    double sumTT = 0;
    double sumV = 0;
    double sumTV = 0;
    for (std::size_t j = begin;
         j < end && (run[j].seconds - firstMoving < kLaunchSeconds || j < begin + kLaunchMinimumSamples);
         ++j) {
        const double t = run[j].seconds - firstMoving;
        count += 1;
        sumT += t;
        sumTT += t * t;
        sumV += run[j].value;
        sumTV += t * run[j].value;
    }
    const double spread = count * sumTT - sumT * sumT;
    LaunchLine line{lastStill, 0};
    if (spread > 0) {
        line.slope = (count * sumTV - sumT * sumV) / spread;
        const double atFirstMoving = (sumV - line.slope * sumT) / count;
        if (line.slope > 0)
            line.start = firstMoving - atFirstMoving / line.slope;
    }
    line.start = std::clamp(line.start, lastStill, firstMoving);
    return line;
}

// The moving stretch to time: the samples in a row above 0 km/h that reach the highest speed.
struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Stretch fastestStretch(const std::vector<Sample>& run)
{
    Stretch best;
    double bestTop = 0;
    for (std::size_t i = 0; i < run.size();) {
        if (run[i].value <= 0) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        double top = 0;
        for (; i < run.size() && run[i].value > 0; ++i)
            top = std::max(top, run[i].value);
        if (top > bestTop) {
            bestTop = top;
            best = {begin, i};
        }
    }
    return best;
}

} // namespace

std::string_view limitText(FigureLimit limit)
{
    switch (limit) {
    case FigureLimit::None:
        return {};
    case FigureLimit::NotReached:
        return "not reached";
    case FigureLimit::Ceiling:
        return "not measurable above 255 km/h";
    }
    return {};
}

std::string_view problemText(AccelerationProblem problem)
{
    switch (problem) {
    case AccelerationProblem::None:
        return {};
    case AccelerationProblem::TooFewSamples:
        return "The run has too few moving samples to be timed.";
    case AccelerationProblem::NoMovement:
        return "The run never leaves 0 km/h.";
    }
    return {};
}

const IntervalFigure* AccelerationResult::interval(std::string_view name) const
{
    for (const IntervalFigure& figure : intervals)
        if (figure.name == name)
            return &figure;
    return nullptr;
}

const DistanceFigure* AccelerationResult::distance(std::string_view name) const
{
    for (const DistanceFigure& figure : distances)
        if (figure.name == name)
            return &figure;
    return nullptr;
}

namespace {

// The top speed and where the readings stop measuring the run: the run ends where, after its
// highest reading, the readings fall kLiftOffKmh below it, and its trace at the first reading at
// the ceiling before that. Returns the end of the readings the trace is fitted to.
std::size_t measuredEnd(const std::vector<Sample>& run, const Stretch& stretch, AccelerationResult& result)
{
    const auto byValue = [](const Sample& a, const Sample& b) { return a.value < b.value; };
    const auto first = run.begin() + static_cast<std::ptrdiff_t>(stretch.begin);
    const auto stretchEnd = run.begin() + static_cast<std::ptrdiff_t>(stretch.end);
    const auto topSample = std::max_element(first, stretchEnd, byValue);
    const auto last = std::find_if(topSample, stretchEnd,
                                   [&](const Sample& s) { return s.value < topSample->value - kLiftOffKmh; });
    result.topSpeedKmh = topSample->value;
    result.topSpeedSeconds = topSample->seconds;
    result.topSpeedUncertaintyKmh = kReadingKmh;
    // A reading at the ceiling says only that the car was at least that fast.
    const auto measured = std::find_if(first, last, [](const Sample& s) { return s.value >= kCeilingKmh; });
    result.topSpeedAtCeiling = measured != last;
    return static_cast<std::size_t>(measured - run.begin());
}

// All that the readings themselves say of a standing start: the car began to move after the last
// 0 km/h reading, less the time it takes at `rise` (km/h per second) to gain the half km/h a 0
// hides, and before the first moving reading, run[begin]. The half-width about `start` that
// covers all of it.
double spanCover(const std::vector<Sample>& run, std::size_t begin, double start, double rise)
{
    const double earliest = run[begin - 1].seconds - kReadingKmh / std::max(rise, kSlowestRiseKmhPerSecond);
    return std::max(start - earliest, run[begin].seconds - start);
}

// Places the start of a standstill run from the launch model, or, where no launch of it fits,
// from the line through the first moving samples; the trace begins there at 0 km/h. Returns the
// launch placed, if any. Where the launch model fits only with its readings widened by half a
// km/h or more past their rounding, or not at all, the readings are unlike any launch of it (as
// when wheelspin throws the first moving readings up) and say no more than the span between the
// last 0 km/h reading and the first moving one: the uncertainty covers that span, which after
// lost samples is far wider than what the model or the line would state.
std::optional<LaunchStart> placeStandstill(const std::vector<Sample>& run, std::size_t begin,
                                           std::size_t measured, AccelerationResult& result, Trace& trace)
{
    LaunchStart launch = placeLaunch(run, begin, measured, kRolloutMetres);
    if (launch.placed) {
        result.startSeconds = launch.seconds;
        result.startUncertaintySeconds = launch.uncertaintySeconds;
        if (launch.slackKmh >= kReadingKmh)
            result.startUncertaintySeconds =
                std::max(result.startUncertaintySeconds,
                         spanCover(run, begin, launch.seconds, launch.curve.kmhPerSecond));
        trace.nodes.push_back({result.startSeconds, 0, 0, 0, 0});
        return launch;
    }
    const LaunchLine line = launchLine(run, begin, measured);
    const double rise = std::max(line.slope, kSlowestRiseKmhPerSecond);
    result.startSeconds = line.start;
    result.startUncertaintySeconds =
        std::max(kSampleShare * result.sampleIntervalSeconds + kStartShare * result.sampleIntervalSeconds +
                     kTraceKmh / rise,
                 spanCover(run, begin, line.start, line.slope));
    trace.nodes.push_back({result.startSeconds, 0, line.slope, 0, 0});
    return std::nullopt;
}

// The trace from the readings run[begin, measured), after the start node of a standstill run if
// any: over the launch the model that fits its first readings, with points between the readings
// where the take-up bends it; then the local fits, up to where every figure that the readings
// allow is reached, or the run ends.
void buildTrace(const std::vector<Sample>& run, std::size_t begin, std::size_t measured,
                const LaunchStart* launch, double topSpeedKmh, Trace& trace)
{
    trace.ceilingKmh = std::min(topSpeedKmh, kCeilingKmh) + kReadingKmh;
    const double highestKmh = reach(FigureKind::Interval, trace.ceilingKmh);
    double fastest = 0;
    const auto reachedAll = [&] {
        return !trace.nodes.empty() && fastest >= highestKmh && trace.nodes.back().metres >= kFarthestMetres;
    };
    const auto append = [&](Node node) {
        if (!trace.nodes.empty()) {
            const Node& previous = trace.nodes.back();
            node.metres = previous.metres + (previous.kmh + node.kmh) / 2 *
                                                (node.seconds - previous.seconds) / kKmhPerMetrePerSecond;
        }
        fastest = std::max(fastest, node.kmh);
        trace.nodes.push_back(node);
    };
    trace.readings = run.data() + begin;
    trace.readingCount = measured - begin;
    double launchUntil = -std::numeric_limits<double>::infinity();
    std::size_t launchNodes = 0;
    if (launch != nullptr) {
        launchUntil = launch->untilSeconds;
        launchNodes = static_cast<std::size_t>(
            std::max(0.0, std::ceil((launchUntil - launch->curve.startSeconds) / kLaunchNodeSeconds)));
    }
    trace.nodes.reserve(trace.nodes.size() + launchNodes + (measured - begin));
    if (launch != nullptr) {
        const LaunchCurve& curve = launch->curve;
        for (double t = curve.startSeconds + kLaunchNodeSeconds; t < launchUntil; t += kLaunchNodeSeconds)
            append({t, curve.kmhAt(t), curve.kmhPerSecondAt(t), 0, 0});
    }
    TraceFitter fitter(run, begin, measured);
    for (std::size_t i = begin; i < measured && !reachedAll(); ++i) {
        if (run[i].seconds <= launchUntil)
            continue;
        const LocalFit fit = fitter.at(i);
        const double kmh = std::max(0.0, fit.value);
        const double misfit = std::max(0.0, std::abs(kmh - run[i].value) - kReadingKmh);
        append({run[i].seconds, kmh, fit.slope, 0, misfit});
    }
}

// Rollout: the time of the first foot, from the launch model where it reaches that far, else
// from the trace.
void applyRollout(const Trace& trace, const std::optional<LaunchStart>& launch, AccelerationResult& result)
{
    if (launch && launch->firstFootSeconds) {
        result.rolloutApplied = true;
        result.rolloutSeconds = *launch->firstFootSeconds - result.startSeconds;
        result.rolloutUncertaintySeconds = launch->firstFootUncertaintySeconds;
    } else if (const std::optional<Point> firstFoot = atDistance(trace, kRolloutMetres)) {
        result.rolloutApplied = true;
        result.rolloutSeconds = firstFoot->seconds - result.startSeconds;
        result.rolloutUncertaintySeconds = result.startUncertaintySeconds;
    }
}

} // namespace

AccelerationResult analyseAcceleration(const Samples& samples, bool rollout)
{
    AccelerationResult result;
    const std::vector<Sample> run = inTimeOrder(samples);
    const Stretch stretch = fastestStretch(run);
    if (stretch.end - stretch.begin < kMinimumMovingSamples) {
        result.problem = stretch.end > stretch.begin || run.empty() ? AccelerationProblem::TooFewSamples
                                                                    : AccelerationProblem::NoMovement;
        measureFigures(nullptr, result);
        return result;
    }

    Trace trace;
    trace.standstill = stretch.begin > 0;
    result.start = trace.standstill ? StartKind::Standstill : StartKind::Rolling;
    result.sampleIntervalSeconds =
        medianSpacing(run, stretch.begin - (trace.standstill ? 1 : 0), stretch.end);
    const std::size_t begin = stretch.begin;
    const std::size_t measured = measuredEnd(run, stretch, result);
    trace.cutAtCeiling = result.topSpeedAtCeiling;
    if (measured - begin < kMinimumMovingSamples) {
        result.problem = AccelerationProblem::TooFewSamples;
        measureFigures(nullptr, result);
        return result;
    }

    const std::optional<LaunchStart> launch =
        trace.standstill ? placeStandstill(run, begin, measured, result, trace) : std::nullopt;
    buildTrace(run, begin, measured, launch ? &*launch : nullptr, result.topSpeedKmh, trace);
    if (!trace.standstill)
        result.startSeconds = trace.nodes.front().seconds;
    result.startKmh = trace.nodes.front().kmh;
    if (rollout && trace.standstill)
        applyRollout(trace, launch, result);
    measureFigures(&trace, result);
    return result;
}

} // namespace quillon::analysis
