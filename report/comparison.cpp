/*
 * Decides whether a set of reports can be compared, and lines up their figures recording by
 * recording. compareReports picks the dyno, acceleration or scan path by the kind of the first
 * report and fills that one section. It does not call comparisonRefusal, so a caller that wants
 * the limits on number and kind kept has to ask that first. Lists with one slot per recording
 * follow the order of the reports, and a missing figure keeps an empty slot. The writers rely on
 * this, and share difference and curveAt with the code here.
 */
#include "report/comparison.h"

#include <algorithm>
#include <cmath>

namespace quillon::analysis {

namespace {

// Both kinds are handled by compareScans, so comparisonRefusal lets them be mixed.
bool isScan(ReportKind kind)
{
    return kind == ReportKind::liveData || kind == ReportKind::communicationLog;
}

// ---- dyno pulls -------------------------------------------------------------------------

// The stated uncertainty of the peaks, where the dyno analysis gives one.
void peakUncertainties(const DynoResult& dyno, DynoComparison& out)
{
    // One entry goes to each of the four lists whether or not there is an uncertainty. This must
    // run exactly once per report, or the lists fall out of step with the peaks.
    const std::optional<PeakUncertainty>& u = dyno.uncertainty;
    out.enginePower.uncertainty.push_back(u ? std::optional(u->engineKw) : std::nullopt);
    out.enginePower.rpmUncertainty.push_back(u ? std::optional(u->powerRpm) : std::nullopt);
    out.engineTorque.uncertainty.push_back(u ? std::optional(u->engineNm) : std::nullopt);
    out.engineTorque.rpmUncertainty.push_back(u ? std::optional(u->torqueRpm) : std::nullopt);
}

// The mean of a figure over [low, high]: the area under the curve (trapezoids between its
// points, the ends interpolated) over the width.
std::optional<double> meanOver(
    const std::vector<DynoPoint>& curve, double low, double high, double DynoPoint::*figure)
{
    const auto atLow = curveAt(curve, low, figure);
    const auto atHigh = curveAt(curve, high, figure);
    // A curve that does not reach both ends has no mean. The negated test also turns away NaN and
    // a width of zero, which would be a division by zero below.
    if (!atLow || !atHigh || !(high > low))
        return std::nullopt;
    double area = 0;
    double lastRpm = low;
    double lastValue = *atLow;
    // Points 2000 rpm/40, 3000/60 and 4000/50 over 2500 to 3500 start from an interpolated 50 and
    // end at 55. The areas are 500 * (60 + 50) / 2 = 27500 and 500 * (55 + 60) / 2 = 28750, so the
    // mean is 56250 / 1000 = 56.25.
    for (const DynoPoint& point : curve) {
        // Points on the ends themselves are skipped too, since the values read at low and high
        // already stand for them.
        if (point.rpm <= low || point.rpm >= high)
            continue;
        area += (point.rpm - lastRpm) * (point.*figure + lastValue) / 2;
        lastRpm = point.rpm;
        lastValue = point.*figure;
    }
    // The last trapezoid runs from the last inner point to high; with no inner point it spans the
    // whole range.
    area += (high - lastRpm) * (*atHigh + lastValue) / 2;
    return area / (high - low);
}

DynoComparison compareDyno(const std::vector<Report>& reports)
{
    DynoComparison out;
    std::vector<std::size_t> withoutPower;
    // The range starts unlimited and each curve narrows it: pulls over 1500 to 6000 and 2000 to
    // 5500 rpm leave 2000 to 5500.
    double low = -INFINITY;
    double high = INFINITY;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::optional<DynoResult>& dyno = reports[i].dyno;
        // The curve must not be empty, because its first and last points are read below. A
        // recording that fails this test gets blank peaks, even if its result holds some.
        const bool power = dyno && dyno->hasPower() && !dyno->curve.empty();
        if (!power)
            withoutPower.push_back(i);
        out.enginePower.value.push_back(
            power && dyno->peakPower ? std::optional(dyno->peakPower->engineKw) : std::nullopt);
        out.enginePower.rpm.push_back(
            power && dyno->peakPower ? std::optional(dyno->peakPower->rpm) : std::nullopt);
        out.engineTorque.value.push_back(
            power && dyno->peakTorque ? std::optional(dyno->peakTorque->engineNm) : std::nullopt);
        out.engineTorque.rpm.push_back(
            power && dyno->peakTorque ? std::optional(dyno->peakTorque->rpm) : std::nullopt);
        out.wheelPowerKw.push_back(
            power && dyno->peakPower ? std::optional(dyno->peakPower->wheelKw) : std::nullopt);
        out.wheelTorqueNm.push_back(
            power && dyno->peakTorque ? std::optional(dyno->peakTorque->wheelNm) : std::nullopt);
        if (power) {
            peakUncertainties(*dyno, out);
            low = std::max(low, dyno->curve.front().rpm);
            high = std::min(high, dyno->curve.back().rpm);
        } else {
            // An empty result stands in for the report, so it still takes its slot in the
            // uncertainty lists.
            peakUncertainties(DynoResult{}, out);
        }
    }
    // Sized before the early returns below, so the writers find one slot per recording even when
    // no mean can be given.
    out.meanEngineKw.assign(reports.size(), std::nullopt);
    if (!withoutPower.empty()) {
        std::string which;
        // The message counts recordings from 1, as the text writer does: indices 0 and 2 give
        // "Recordings 1, 3".
        for (std::size_t i : withoutPower)
            which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
        out.problem = withoutPower.size() == 1
            ? "Recording " + which + " has no power curve (its report says why)"
            : "Recordings " + which + " have no power curve (their reports say why)";
        out.problem += ": the curves cannot be set side by side.";
        return out;
    }
    // Curves that only touch at one engine speed have no width in common and are refused as well.
    if (!(high > low)) {
        out.problem = "The pulls cover no engine speed in common: the curves cannot be set side by side.";
        return out;
    }
    out.commonLowRpm = low;
    out.commonHighRpm = high;
    // The dyno results can be read without a test from here on, since a report lacking one has led
    // to the return above.
    for (std::size_t i = 0; i < reports.size(); ++i)
        out.meanEngineKw[i] = meanOver(reports[i].dyno->curve, low, high, &DynoPoint::engineKw);
    // The grid holds the multiples of the step inside the common range, not steps counted from its
    // low end. With a step of 250, a range of 2130 to 3100 rpm would give rows at 2250, 2500, 2750
    // and 3000.
    for (double rpm = std::ceil(low / kCompareStepRpm) * kCompareStepRpm; rpm <= high;
         rpm += kCompareStepRpm) {
        DynoGridRow row;
        row.rpm = rpm;
        for (const Report& report : reports) {
            const std::vector<DynoPoint>& curve = report.dyno->curve;
            row.engineKw.push_back(curveAt(curve, rpm, &DynoPoint::engineKw));
            row.engineNm.push_back(curveAt(curve, rpm, &DynoPoint::engineNm));
            row.wheelKw.push_back(curveAt(curve, rpm, &DynoPoint::wheelKw));
            row.wheelNm.push_back(curveAt(curve, rpm, &DynoPoint::wheelNm));
        }
        out.grid.push_back(std::move(row));
    }
    return out;
}

// ---- acceleration runs --------------------------------------------------------------------

AccelerationComparison compareAcceleration(const std::vector<Report>& reports)
{
    AccelerationComparison out;
    // Index f means the same interval in each report, so a row gathers one interval across all
    // recordings.
    for (std::size_t f = 0; f < kIntervalCount; ++f) {
        RunFigureRow row;
        for (const Report& report : reports) {
            const IntervalFigure* figure = report.acceleration ? &report.acceleration->intervals[f] : nullptr;
            // The name comes from the first report that has a run; the others add only figures.
            if (figure && row.name.empty())
                row.name = std::string(figure->name);
            const bool timed = figure && figure->seconds;
            // The uncertainty is taken only along with a time, so it does not appear beside a
            // blank.
            row.seconds.push_back(timed ? figure->seconds : std::nullopt);
            row.uncertaintySeconds.push_back(
                timed ? std::optional(figure->uncertaintySeconds) : std::nullopt);
            // Intervals carry no speed here; the blank keeps this list as long as the others in
            // the row.
            row.kmh.push_back(std::nullopt);
        }
        out.intervals.push_back(std::move(row));
    }
    for (std::size_t f = 0; f < kDistanceCount; ++f) {
        RunFigureRow row;
        for (const Report& report : reports) {
            const DistanceFigure* figure = report.acceleration ? &report.acceleration->distances[f] : nullptr;
            if (figure && row.name.empty())
                row.name = std::string(figure->name);
            const bool timed = figure && figure->seconds;
            row.seconds.push_back(timed ? figure->seconds : std::nullopt);
            row.uncertaintySeconds.push_back(
                timed ? std::optional(figure->uncertaintySeconds) : std::nullopt);
            row.kmh.push_back(timed ? figure->kmh : std::nullopt);
        }
        out.distances.push_back(std::move(row));
    }
    for (const Report& report : reports) {
        const auto& run = report.acceleration;
        // A top speed marked as being at the ceiling is left blank, and so takes no part in the
        // differences.
        out.topSpeedKmh.push_back(
            run && run->timed() && !run->topSpeedAtCeiling ? std::optional(run->topSpeedKmh) : std::nullopt);
    }
    return out;
}

// ---- scans ----------------------------------------------------------------------------------

std::string monitorState(const ReadinessMonitor& monitor)
{
    // Lack of support is tested first and outweighs completeness. A supported monitor whose
    // completeness is not known counts as incomplete.
    if (!monitor.supported)
        return "not supported";
    return monitor.complete.value_or(false) ? "complete" : "incomplete";
}

// Finds the row that matches, or appends a new one, so rows stay in the order in which they were
// first seen. The reference points into the vector and holds only until the next row is added;
// callers must finish with it before they call again.
template <typename Row, typename Same, typename Make>
Row& rowFor(std::vector<Row>& rows, Same same, Make make)
{
    const auto found = std::find_if(rows.begin(), rows.end(), same);
    if (found != rows.end())
        return *found;
    rows.push_back(make());
    return rows.back();
}

void addCodes(ScanComparison& out, const std::optional<std::vector<TroubleCode>>& list, std::string_view kind,
    std::size_t at, std::size_t count)
{
    // No list means that the codes were not read, which differs from an empty list. Neither adds a
    // row here; the pass at the end of compareScans tells them apart.
    if (!list)
        return;
    for (const TroubleCode& code : *list) {
        // Code and kind together identify a row, so a code that is both stored and pending gets
        // two rows. A code repeated within one list lands on the same row.
        CodeChange& row = rowFor(
            out.codes, [&](const CodeChange& c) { return c.code == code.code && c.kind == kind; },
            [&] {
                return CodeChange{code.code, std::string(kind),
                    code.info ? code.info->description : std::string(),
                    std::vector<std::optional<bool>>(count)};
            });
        row.present[at] = true;
    }
}

// Rows for codes, monitors, tests and PIDs are made when first met, with a blank slot for each
// report. A row first met in the third scan thus already holds blanks for the first two.
ScanComparison compareScans(const std::vector<Report>& reports)
{
    ScanComparison out;
    const std::size_t count = reports.size();
    std::vector<MonitorChange> monitors;
    std::vector<TestChange> tests;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<ScanReport>& scan = reports[i].scan;
        // The VIN and lamp lists grow by one entry per report, so a report without a scan must add
        // blanks. The other rows have their slots from the start.
        if (!scan) {
            out.vin.push_back(std::nullopt);
            out.mil.push_back(std::nullopt);
            continue;
        }
        // Only the first VIN of a scan is compared.
        out.vin.push_back(scan->vins.empty() ? std::nullopt : std::optional(scan->vins.front().text));
        out.mil.push_back(scan->mil);
        addCodes(out, scan->storedCodes, "stored", i, count);
        addCodes(out, scan->pendingCodes, "pending", i, count);
        for (const ReadinessMonitor& monitor : scan->readiness) {
            MonitorChange& row = rowFor(
                monitors, [&](const MonitorChange& m) { return m.name == monitor.name; },
                [&] {
                    return MonitorChange{
                        std::string(monitor.name), std::vector<std::optional<std::string>>(count)};
                });
            row.state[i] = monitorState(monitor);
        }
        if (scan->testResults)
            for (const MonitorTest& test : *scan->testResults) {
                // A test is the same one only if ECU, monitor and test all match; two ECUs
                // reporting the same test get separate rows.
                TestChange& row = rowFor(
                    tests,
                    [&](const TestChange& t) {
                        return t.ecu == test.ecu && t.monitor == test.monitor && t.test == test.test;
                    },
                    [&] {
                        return TestChange{test.ecu, test.monitor, test.test,
                            std::vector<std::optional<std::string>>(count), std::vector<std::string>(count)};
                    });
                row.verdict[i] = std::string(verdictName(test.verdict));
                row.valueText[i] = test.valueText + (test.unit.empty() ? "" : " " + test.unit);
            }
        for (const PidStats& pid : scan->pids) {
            // The name and unit are those of the first scan that holds the PID.
            PidComparison& row = rowFor(
                out.pids, [&](const PidComparison& p) { return p.pid == pid.pid && p.ecu == pid.ecu; },
                [&] {
                    return PidComparison{pid.pid, pid.ecu, pid.name, pid.metricUnit,
                        std::vector<std::uint64_t>(count), Figures(count), Figures(count), Figures(count)};
                });
            row.count[i] = pid.count;
            // Without metric statistics the sample count is still kept, and the three figures stay
            // blank.
            if (pid.metric) {
                row.min[i] = pid.metric->min;
                row.mean[i] = pid.metric->mean;
                row.max[i] = pid.metric->max;
            }
        }
    }
    // A scan that read codes of a kind and does not hold one of them has it absent.
    for (CodeChange& code : out.codes)
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<ScanReport>& scan = reports[i].scan;
            // This needs all rows to be known, so it follows the main loop. If only scan 2 holds a
            // stored code, scan 1 read stored codes and scan 3 did not, the slots turn from blank,
            // true, blank into false, true, blank, which change() calls "appeared".
            if (scan && !code.present[i] && (code.kind == "stored" ? scan->storedCodes : scan->pendingCodes))
                code.present[i] = false;
        }
    // Each pair is compared, so a blank VIN in between does not hide a difference.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (out.vin[i] && out.vin[j] && *out.vin[i] != *out.vin[j])
                out.vinsDiffer = true;
    // Only what changed: a monitor or a test in the same state in every scan that read it is
    // left out, and so is one that only some scans read.
    const auto changed = [](const std::vector<std::optional<std::string>>& states) {
        const auto first =
            std::find_if(states.begin(), states.end(), [](const auto& s) { return s.has_value(); });
        // first is dereferenced only for a state that has a value, and then the search above has
        // found one.
        return std::any_of(states.begin(), states.end(), [&](const auto& s) { return s && *s != **first; });
    };
    for (MonitorChange& monitor : monitors)
        if (changed(monitor.state))
            out.monitors.push_back(std::move(monitor));
    for (TestChange& test : tests)
        if (changed(test.verdict))
            out.tests.push_back(std::move(test));
    return out;
}

} // namespace

// An empty result means that the number is allowed; otherwise the text is the whole sentence to
// show.
std::optional<std::string> comparedCountRefusal(const ComparedCount& count)
{
    // If nothing comes on top of what the window shows, the question is whether one more would
    // fit: 3 shown and 3 recordings are judged as 4.
    const bool askingForOneMore = count.shown > 0 && count.recordings <= count.shown;
    const std::size_t compared = askingForOneMore ? count.shown + 1 : count.recordings;
    if (compared >= kMinCompared && compared <= kMaxCompared)
        return std::nullopt;
    // "1 was", "7 were", "none was".
    const auto wereCounted = [](std::size_t n) {
        return n == 0 ? std::string("none was") : std::to_string(n) + (n == 1 ? " was" : " were");
    };
    std::string what;
    if (count.shown > 0) {
        // With 2 shown and 9 recordings in all, the text is "the window shows 2 and 7 were added".
        what = "the window shows " + std::to_string(count.shown);
        what += askingForOneMore ? " already" : " and " + wereCounted(count.recordings - count.shown) + " added";
    } else if (count.folders > 0) {
        // "folders" is used only if all sources are folders: one folder among two sources gives
        // "the 2 sources".
        const std::string sources = count.sources == 1 ? std::string("the folder")
            : "the " + std::to_string(count.sources) + (count.folders == count.sources ? " folders" : " sources");
        what = wereCounted(count.recordings) + " found in " + sources + " given";
    } else {
        what = wereCounted(count.recordings) + " given";
    }
    if (compared < kMinCompared)
        return "A comparison needs at least " + std::to_string(kMinCompared) + " recordings; " + what + ".";
    return "A comparison takes at most " + std::to_string(kMaxCompared) + " recordings; " + what +
        (askingForOneMore ? "." : ": compare them in smaller groups.");
}

std::optional<std::string> comparedCountRefusal(std::size_t recordings)
{
    return comparedCountRefusal(ComparedCount{recordings, recordings, 0, 0});
}

std::optional<std::string> comparisonRefusal(const std::vector<Report>& reports)
{
    // The number is checked first because front() below needs at least one report.
    if (const auto refusal = comparedCountRefusal(reports.size()))
        return refusal;
    const ReportKind first = reports.front().kind;
    for (const Report& report : reports) {
        // A live-data log and a communication log are both scans: what they found compares.
        const bool same = report.kind == first || (isScan(report.kind) && isScan(first));
        // The first report of another kind ends the check, and the message names it together with
        // the first recording.
        if (!same)
            return "Only recordings of one kind can be compared: " + reports.front().source + " is " +
                std::string(reportKindName(first, KindWording::sentence)) + ", " + report.source + " is " +
                std::string(reportKindName(report.kind, KindWording::sentence)) + ".";
    }
    return std::nullopt;
}

std::string_view CodeChange::change() const
{
    // Scans that did not read this kind of code are dropped, so the change is judged over the
    // remaining ones in order.
    std::vector<bool> read;
    for (const std::optional<bool>& p : present)
        if (p)
            read.push_back(*p);
    if (read.size() < 2)
        return "read once";
    const bool before = read.front();
    const bool after = read.back();
    // The first and last readings choose the group, and this separates a code that was there
    // throughout from one that went in between: true, false, true is "cleared and back".
    const bool always = std::all_of(read.begin(), read.end(), [](bool p) { return p; });
    if (before && after)
        return always ? "stayed" : "cleared and back";
    if (after)
        return "appeared";
    if (before)
        return "cleared";
    // Absent at both ends, as in false, true, false. A row exists only because some scan held the
    // code, so it was present in between.
    return "came and went";
}

std::string comparisonTitle(const Comparison& comparison)
{
    return "Comparison of " + std::to_string(comparison.reports.size()) + " " +
           std::string(reportKindName(comparison.kind, KindWording::plural));
}

std::optional<double> difference(const Figures& figures, std::size_t i)
{
    // The size test must come first: it also covers an empty list, on which front() must not be
    // called.
    if (i >= figures.size() || !figures.front() || !figures[i])
        return std::nullopt;
    return *figures[i] - *figures.front();
}

std::optional<double> curveAt(const std::vector<DynoPoint>& curve, double rpm, double DynoPoint::*figure)
{
    // The curve must be sorted by rising engine speed, as the search below is a binary one.
    // Nothing is extrapolated beyond the ends, and the negated tests refuse a NaN speed too.
    if (curve.empty() || !(rpm >= curve.front().rpm) || !(rpm <= curve.back().rpm))
        return std::nullopt;
    const auto above = std::lower_bound(
        curve.begin(), curve.end(), rpm, [](const DynoPoint& point, double r) { return point.rpm < r; });
    // A speed that falls on a point gives that point's figure. This also keeps the step back below
    // from leaving the front of the curve.
    if (above == curve.begin() || above->rpm == rpm)
        return (*above).*figure;
    const DynoPoint& a = *(above - 1);
    const DynoPoint& b = *above;
    // The speed lies strictly between a and b, so the divisor is above zero. Between 2000 rpm/40
    // and 3000 rpm/60, 2500 rpm gives t = 0.5 and a figure of 50.
    const double t = (rpm - a.rpm) / (b.rpm - a.rpm);
    return a.*figure + t * (b.*figure - a.*figure);
}

Comparison compareReports(std::vector<Report> reports)
{
    Comparison out;
    out.kind = reports.empty() ? ReportKind::dyno : reports.front().kind;
    // Just one section is filled; the writers take an empty one as not applying.
    switch (out.kind) {
    case ReportKind::dyno: out.dyno = compareDyno(reports); break;
    case ReportKind::acceleration: out.acceleration = compareAcceleration(reports); break;
    case ReportKind::liveData:
    case ReportKind::communicationLog: out.scan = compareScans(reports); break;
    }
    // The reports are moved only now, since the functions above read them by reference.
    out.reports = std::move(reports);
    return out;
}

} // namespace quillon::analysis
