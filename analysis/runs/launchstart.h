#pragma once

// Where a standing start begins. The handheld records road speed in whole km/h, rounded, so a
// reading of 0 says the car goes slower than half a km/h, not that it stands, and the first
// moving reading says it has passed half a km/h some time before. Between them lies the take-up
// of the drive: the acceleration rises from nothing to its full value over a fraction of a
// second (the clutch, the tyres loading up), so the speed grows as the square of the time at
// first and only then evenly. A line drawn back through the first readings meets 0 km/h half
// a take-up after the car began to move.
//
// The start is placed from a model of the launch that knows both: a take-up of 0 to 0.3 s in
// which the acceleration rises evenly, then an even acceleration, held against every reading of
// the first part of the run as the interval of speeds that rounds to it, and against the readings
// of the next seconds as speeds it would at least have reached had it gone on evenly (past the
// take-up, an acceleration only falls). Every launch of the model that the readings allow gives
// a start; the start given is the middle of the earliest and the latest of them and its
// uncertainty half their spread, so that it holds the true start wherever the model holds the
// launch.
//
// Where the readings cannot tell the take-up, that spread is wide: whole km/h barely tell a
// launch without take-up from one whose drive comes in over 0.15 s (at 4.5 m/s² the two pass half
// a km/h within 0.01 s of each other), yet the second began to move 0.075 s earlier; a 0.3 s
// take-up shows only where a sample falls into the few hundredths of a second by which its first
// km/h comes earlier. The uncertainty then says so rather than the start being guessed closer:
// half the spread from no take-up to the longest is 0.075 s, and the spacing of the readings and
// what they leave of the acceleration add to it.

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/runs/sample.h"

namespace quillon::analysis {

// One launch of the model: the car moves from startSeconds; its acceleration rises evenly
// over takeupSeconds to kmhPerSecond and stays there.
struct LaunchCurve {
    double startSeconds = 0;
    double takeupSeconds = 0;
    double kmhPerSecond = 0;

    double kmhAt(double seconds) const;
    double kmhPerSecondAt(double seconds) const;
    double metresAt(double seconds) const; // from the start
};

struct LaunchStart {
    bool placed = false;           // false: the readings admit no launch of the model
    double seconds = 0;            // the moment the car began to move, on the recording's axis
    double uncertaintySeconds = 0; // half the spread of the starts the readings allow
    // The moment the car has rolled firstFootMetres, with the same reading of the allowed
    // launches; absent when it lies past the readings the model was held against.
    std::optional<double> firstFootSeconds;
    double firstFootUncertaintySeconds = 0;
    // A launch the readings allow whose start is the one given: the trace of the run up to
    // untilSeconds, the time of the last reading the model was held against.
    LaunchCurve curve;
    double untilSeconds = 0;
    // How far beyond its rounding a reading had to be let go for any launch to fit (km/h): 0
    // for readings that a launch of the model explains as they are.
    double slackKmh = 0;
};

// Places the start of the standing run whose first moving reading is run[firstMoving] (a 0 km/h
// reading before it), from the readings up to run[end - 1] at most (none of them at the ceiling of
// the readings); run is in rising time. The start lies before the first moving reading, and may
// lie before the last 0 km/h one (a 0 is any speed below half a km/h).
// firstFootMetres is the roll the rollout of a drag strip allows.
LaunchStart placeLaunch(const std::vector<Sample>& run, std::size_t firstMoving, std::size_t end,
                        double firstFootMetres);

} // namespace quillon::analysis
