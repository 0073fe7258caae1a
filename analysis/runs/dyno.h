#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/runs/sample.h"
#include "analysis/runs/runsetup.h"

namespace quillon::analysis {

// One sample of the pull with what the model makes of it. Powers and torques are corrected to
// standard air; wheel torque is referred to the engine (wheel power / ω), as chassis dynos show
// it. Without the vehicle inputs only the engine-speed figures are filled; the rest stay 0.
struct DynoPoint {
    std::size_t sample = 0; // index into the samples as given
    double seconds = 0;
    double rawRpm = 0;       // as recorded
    double rpm = 0;          // smoothed
    double rpmPerSecond = 0; // rise rate of the smoothed engine speed
    double omega = 0;        // engine speed, rad/s
    double speedMps = 0;     // road speed
    double accelerationMps2 = 0;
    double forceN = 0; // at the wheels: inertia, drag and rolling resistance
    double wheelKw = 0;
    double wheelNm = 0;
    double engineKw = 0;
    double engineNm = 0;
    // Engine power and torque from the unsmoothed engine speed (differences of neighbouring
    // samples), to show the raw points under the curves.
    double rawEngineKw = 0;
    double rawEngineNm = 0;
    // Half-widths of about 95 % of the smoothed engine power and torque, from the noise of the
    // engine speed, the fit's window and the bias its width shows against a narrower one.
    double engineKwBand = 0;
    double engineNmBand = 0;
};

// A peak at the first or last point of the curve is at the end of the pull: the engine may
// give more beyond what the pull covered.
struct PowerPeak {
    double wheelKw = 0;
    double engineKw = 0;
    double rpm = 0;
    bool atEndOfPull = false;
};

struct TorquePeak {
    double wheelNm = 0;
    double engineNm = 0;
    double rpm = 0;
    bool atEndOfPull = false;
};

// Half-widths that hold the true peaks about 95 % of the time, from replicates of the pull made
// of its own residuals with random signs, carried through the fit and the peak finding.
struct PeakUncertainty {
    double engineKw = 0;
    double powerRpm = 0;
    double engineNm = 0;
    double torqueRpm = 0;
};

// How the engine speed was smoothed: "adaptive" (each sample's window chosen from the data)
// or "fixed" (the width given); seconds is the width used, the median over the curve when
// adaptive.
struct Smoothing {
    std::string method;
    double seconds = 0;
};

struct DynoQuality {
    double meanIntervalSeconds = 0; // over the whole recording
    double rpmStep = 0;             // smallest nonzero change between neighbouring samples; 0 if none
    double resolutionRpm = 0;       // the step the engine speed is recorded in: 1 for whole rpm
    // The scatter (RMS) of the recorded engine speed about the smooth rise of the engine, its
    // rounding included, over the pull.
    double noiseRpm = 0;
    // RPM rises faster than the car can: the wheels spin or the clutch slips, and the power
    // computed there is not the engine's. slipRpm is where it is first seen.
    bool slip = false;
    double slipRpm = 0; // recorded
    // Empty unless the pull slips or cannot give its peaks within ±2 %; then says why, with the
    // figure it can give.
    std::string warning;
};

struct DynoResult {
    // Why there is nothing to show (no pull, too few samples, times that go back, inputs out of
    // range); empty when a pull was found.
    std::string message;
    // Options a power curve needs and the inputs lack ("--mass", "--tyre", "--gear",
    // "--final-drive"); when not empty, only the engine-speed figures are computed.
    std::vector<std::string> missing;

    // The pull: the samples from pullBegin to before pullEnd in time order (which is the
    // recording's order unless the recording holds them otherwise), and its first and last times.
    bool pullFound = false;
    std::size_t pullBegin = 0;
    std::size_t pullEnd = 0;
    double pullStartSeconds = 0;
    double pullEndSeconds = 0;
    double pullSeconds = 0;
    double startRpm = 0; // smoothed engine speed at the pull's ends
    double endRpm = 0;
    double rpmPerSecond = 0; // mean rise rate over the pull

    double airDensity = 0; // kg/m³
    double correctionFactor = 1;

    // The samples of the pull at full load, in rising smoothed rpm (equal rpm in time order): a
    // moment after the throttle opens until a moment before it closes.
    std::vector<DynoPoint> curve;
    Smoothing smoothing;
    std::optional<PeakUncertainty> uncertainty; // with the vehicle inputs only
    std::optional<PowerPeak> peakPower;   // with the vehicle inputs only
    std::optional<TorquePeak> peakTorque; // with the vehicle inputs only
    DynoQuality quality;

    bool hasPower() const { return pullFound && missing.empty(); }
};

// The dyno pull of a recording: its engine speed against time (samples in the recording's
// order, times exactly as given), turned into wheel and engine power and torque by the vehicle
// and air inputs. The engine speed is smoothed and differentiated by local quadratic fits whose
// widths are chosen from the pull's own data, or all of smoothingSeconds when given.
DynoResult analyseDyno(const Samples& samples, const Car& car, const AirSetup& air,
                       std::optional<double> smoothingSeconds = std::nullopt);

} // namespace quillon::analysis
