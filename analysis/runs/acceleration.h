#pragma once

// The timeslip of an acceleration run: interval times between speeds, times and speeds at
// distances, the top speed, each with what the sample interval and the whole-km/h speed readings
// leave of its accuracy.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "analysis/runs/sample.h"

namespace quillon::analysis {

enum class StartKind {
    Standstill, // the run begins at a 0 km/h sample: times from 0 and distances from rest
    Rolling,    // the recording begins on the move: distances from the first sample
};

// Why a run could not be timed; None when it was.
enum class AccelerationProblem {
    None,
    TooFewSamples, // fewer moving samples than a fitted trace needs
    NoMovement,    // every sample reads 0 km/h
};

// The message text of a problem (empty for None).
std::string_view problemText(AccelerationProblem problem);

// Why a figure has no value; None when it has one.
enum class FigureLimit {
    None,
    NotReached, // the run does not reach it (or, between two speeds, begins above the lower one)
    Ceiling,    // it needs speeds of 255 km/h or more, which the recording cannot hold
};

// The words for a limit: "not reached", "not measurable above 255 km/h" (empty for None).
std::string_view limitText(FigureLimit limit);

// The largest reading a recording holds (its byte's largest value): a reading of it says the
// speed was at least 254.5 km/h, not what it was.
inline constexpr double kCeilingKmh = 255;

// The time from one speed to another, e.g. "0-100 km/h". Its uncertainty is what the sample
// interval and the whole km/h readings leave: at each end 0.3 of the sample interval plus the time
// the car takes there to gain a quarter of a km/h; from a standstill, that of the start in place
// of one end.
struct IntervalFigure {
    std::string_view name;
    double fromKmh = 0;
    double toKmh = 0;
    std::optional<double> seconds; // absent: see limit
    double uncertaintySeconds = 0; // bound on the error of seconds, when present
    FigureLimit limit = FigureLimit::NotReached;
};

// The time from the start to a distance, e.g. "1/4 mile", and the speed there. Its uncertainty is
// that of the start, 0.3 of the sample interval, and the time a quarter of a km/h throughout would
// take to cover; the speeds' is a quarter of a km/h and what the car gains in the time's
// uncertainty.
inline constexpr double kTrapMetres = 66 * 0.3048;
struct DistanceFigure {
    std::string_view name;
    double metres = 0;
    std::optional<double> seconds; // absent: see limit
    // The trap speed as a drag strip measures it: the mean speed over the last kTrapMetres (66 ft)
    // before the mark. Absent with seconds, and for a distance shorter than the trap (60 ft).
    std::optional<double> kmh;
    std::optional<double> kmhAtMark; // the speed at the mark; present exactly when seconds is
    double uncertaintySeconds = 0;
    double uncertaintyKmh = 0;
    FigureLimit limit = FigureLimit::NotReached;
};

inline constexpr std::size_t kIntervalCount = 5;
inline constexpr std::size_t kDistanceCount = 5;

struct AccelerationResult {
    AccelerationProblem problem = AccelerationProblem::None;
    StartKind start = StartKind::Standstill;
    // The start on the recording's time axis: for a standstill run the estimated moment the car
    // began to move (between the last 0 km/h sample and the first moving one); for a rolling
    // run the first sample.
    double startSeconds = 0;
    double startKmh = 0; // 0 for a standstill run, the fitted speed of the first sample otherwise
    // A standstill start is placed from a model of the launch held against the first readings
    // (analysis/runs/launchstart.h): half the spread of the starts they allow. A rolling start is
    // the first sample's own time: 0.
    double startUncertaintySeconds = 0;
    // Rollout: asked for and applicable (a standstill run), and the time of the first foot that
    // every figure timed from the start has had subtracted, with the uncertainty of its end (which
    // the readings fix better than the start: the clock then starts at a foot rolled).
    bool rolloutApplied = false;
    double rolloutSeconds = 0;
    double rolloutUncertaintySeconds = 0;
    double topSpeedKmh = 0; // the highest reading: what the handheld showed
    double topSpeedSeconds = 0;
    double topSpeedUncertaintyKmh = 0; // the rounding of a reading
    // The highest reading is the ceiling: the speeds from there on are not measured, and neither
    // the top speed nor any figure that needs them is known.
    bool topSpeedAtCeiling = false;
    double sampleIntervalSeconds = 0;  // the median spacing of the run's samples
    // Every figure, named and in report order, also when the run could not be timed.
    std::array<IntervalFigure, kIntervalCount> intervals{};
    std::array<DistanceFigure, kDistanceCount> distances{};

    bool timed() const { return problem == AccelerationProblem::None; }
    // The figure of that name, or nullptr for a name that is not one.
    const IntervalFigure* interval(std::string_view name) const;
    const DistanceFigure* distance(std::string_view name) const;
};

// Times an acceleration run: samples are seconds against whole km/h in the recording's order
// (either direction of time). The run timed is the stretch of moving samples that reaches the
// highest speed; it ends where, after its top speed, the readings fall 5 km/h below it, and its
// trace at the first reading at the ceiling. rollout
// subtracts the time of the first foot from the figures timed from a standstill (the intervals from
// 0 and the distances), as drag strips time them.
AccelerationResult analyseAcceleration(const Samples& samples, bool rollout);

} // namespace quillon::analysis
