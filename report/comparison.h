#pragma once

// Two to six reports of one kind set side by side: before and after a tune, a new part or a
// repair. The comparison is built once from the finished reports and every writer (HTML, JSON,
// text) reads it. Every difference is that of a recording against the first one given (the
// "before"): a positive difference means the later recording shows more.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace quillon::analysis {

inline constexpr std::size_t kMinCompared = 2;
inline constexpr std::size_t kMaxCompared = 6;
// The engine speeds at which the curves are set side by side: every multiple of this step in
// the range that every pull covers.
inline constexpr double kCompareStepRpm = 250;

// Why these reports cannot be compared (too few, too many, of mixed kinds), or nothing.
std::optional<std::string> comparisonRefusal(const std::vector<Report>& reports);

// What a comparison would hold and where its recordings come from, so that the refusal of too
// few or too many says what happened.
struct ComparedCount {
    std::size_t recordings = 0; // the recordings to compare
    // The sources given, when folders are among them (each standing for the recordings in it),
    // and how many of them are folders; with no folder, every source is one recording.
    std::size_t sources = 0;
    std::size_t folders = 0;
    // The recordings that a report window shows already, to which the others are added. When
    // recordings is no more than shown, the window asks whether one more fits, before any is chosen.
    std::size_t shown = 0;
};

// The same as the refusal of a number of recordings, before any is read.
std::optional<std::string> comparedCountRefusal(const ComparedCount& count);
// The same for recordings given one by one.
std::optional<std::string> comparedCountRefusal(std::size_t recordings);

// A figure of every recording, the first one's included; nothing where a recording has none.
using Figures = std::vector<std::optional<double>>;

// One engine speed of the common range, with each pull's corrected figures there.
struct DynoGridRow {
    double rpm = 0;
    Figures engineKw;
    Figures engineNm;
    Figures wheelKw;
    Figures wheelNm;
};

// A peak of every pull: the figure, where it lies, and its stated uncertainty (the half-width
// the dyno analysis gives, where it gives one).
struct PeakFigures {
    Figures value;
    Figures rpm;
    Figures uncertainty;
    Figures rpmUncertainty;
};

struct DynoComparison {
    // Why the curves cannot be set side by side (a pull without power, no common range); empty
    // when they can.
    std::string problem;
    // The engine speeds that every pull covers; both 0 without a common range.
    double commonLowRpm = 0;
    double commonHighRpm = 0;
    std::vector<DynoGridRow> grid; // every kCompareStepRpm in the common range
    PeakFigures enginePower;       // kW
    PeakFigures engineTorque;      // N·m
    Figures wheelPowerKw;          // at the power peak
    Figures wheelTorqueNm;         // at the torque peak
    // The mean engine power over the common range (the area under the curve over its width),
    // which says more of a change than a peak does.
    Figures meanEngineKw;
};

// One figure of an acceleration run in every recording, with its uncertainty.
struct RunFigureRow {
    std::string name; // "0-100 km/h", "1/4 mile"
    Figures seconds;
    Figures uncertaintySeconds;
    Figures kmh; // distances: the trap speed; nothing for a distance shorter than the trap
};

struct AccelerationComparison {
    std::vector<RunFigureRow> intervals;
    std::vector<RunFigureRow> distances;
    Figures topSpeedKmh;
};

// A trouble code and whether each scan holds it, by kind ("stored", "pending").
struct CodeChange {
    std::string code;
    std::string kind;
    std::string description; // empty for a code the tables do not name
    // Per recording; nothing where the scan holds no answer of this kind (the codes not read).
    std::vector<std::optional<bool>> present;
    // From the first scan that read codes of this kind to the last: "appeared", "cleared",
    // "stayed", "cleared and back", "came and went"; "read once" when only one scan read them.
    std::string_view change() const;
};

// A readiness monitor whose state differs between the scans.
struct MonitorChange {
    std::string name;
    std::vector<std::optional<std::string>>
        state; // "complete", "incomplete", "not supported"; nothing: not read
};

// A mode 6 test whose verdict differs between the scans.
struct TestChange {
    std::string ecu;
    std::string monitor;
    std::string test;
    std::vector<std::optional<std::string>> verdict; // "pass", "fail", "no-result"; nothing: not read
    std::vector<std::string> valueText;              // with its unit; empty where not read
};

// The statistics of one PID of one control unit in every scan.
struct PidComparison {
    std::uint8_t pid = 0;
    std::string ecu;
    std::string name;
    std::string unit;
    std::vector<std::uint64_t> count;
    Figures min;
    Figures mean;
    Figures max;
};

struct ScanComparison {
    std::vector<std::optional<std::string>> vin; // the first VIN each scan gave
    bool vinsDiffer = false;                     // two scans gave different VINs
    std::vector<std::optional<bool>> mil;
    std::vector<CodeChange> codes;       // every code any scan holds, in the order first met
    std::vector<MonitorChange> monitors; // the monitors that changed
    std::vector<TestChange> tests;       // the tests whose verdict changed
    std::vector<PidComparison> pids;     // every PID any scan read, in the order first met
};

struct Comparison {
    ReportKind kind = ReportKind::dyno;
    std::vector<Report> reports; // in the order given; the first is the one compared against
    std::optional<DynoComparison> dyno;
    std::optional<AccelerationComparison> acceleration;
    std::optional<ScanComparison> scan;
};

// The difference of recording i against the first, where both have the figure.
std::optional<double> difference(const Figures& figures, std::size_t i);

// The comparison of reports that comparisonRefusal accepts.
Comparison compareReports(std::vector<Report> reports);

// "Comparison of 2 dyno runs", "Comparison of 3 scans": the heading of its page and window.
std::string comparisonTitle(const Comparison& comparison);

// The curve's figure at an engine speed, linear between its points; nothing outside the curve.
// The curve is in rising rpm, as the dyno analysis gives it.
std::optional<double> curveAt(const std::vector<DynoPoint>& curve, double rpm, double DynoPoint::*figure);

} // namespace quillon::analysis
