/*
 * Writes a comparison as plain lines for a terminal. comparisonText numbers the recordings from 1
 * and then appends comparisonFindingsText, which runs the writer of each section that is present.
 * Those writers add to one shared string and leave the layout of a row of figures to figuresLine,
 * so units, gaps and differences look alike in all sections.
 */
#include "report/comparewriters.h"

#include "common/util/escapedtext.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

// "112.4 kW, 118.0 kW (+5.6 kW)": every recording's figure, then the differences against the first.
std::string figuresLine(
    const Figures& figures, int decimals, std::string_view unit, const Figures* uncertainty = nullptr)
{
    // The space belongs to the unit, so a figure without a unit gets no trailing blank.
    const std::string u = unit.empty() ? "" : " " + std::string(unit);
    std::string line;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        line += i == 0 ? "" : ", ";
        // The dash holds the place of a missing figure, so the position in the line still tells
        // which recording it is.
        if (!figures[i]) {
            line += "-";
            continue;
        }
        line += fixed(*figures[i], decimals);
        // The uncertainty list must be as long as the figures, because it is read at the same
        // index.
        if (uncertainty && (*uncertainty)[i])
            line += " \u00B1 " + fixed(*(*uncertainty)[i], decimals);
        line += u;
    }
    std::string changes;
    // With more than two recordings each difference carries its recording's number, as a missing
    // one is skipped and position alone would mislead. 10, 12 and 15 kW give "(2: +2.0 kW, 3: +5.0
    // kW)"; 10 and 12 alone give "(+2.0 kW)".
    for (std::size_t i = 1; i < figures.size(); ++i)
        if (const auto d = difference(figures, i))
            changes += (changes.empty() ? "" : ", ") +
                (figures.size() > 2 ? std::to_string(i + 1) + ": " : "") + signedText(*d, decimals) + u;
    return changes.empty() ? line : line + " (" + changes + ")";
}

void dynoText(std::string& out, const DynoComparison& dyno)
{
    if (!dyno.problem.empty())
        out += dyno.problem + "\n";
    out +=
        "Peak engine power: " + figuresLine(dyno.enginePower.value, 1, "kW", &dyno.enginePower.uncertainty) +
        "\n";
    out += "  at: " + figuresLine(dyno.enginePower.rpm, 0, "rpm") + "\n";
    out += "Peak engine torque: " +
        figuresLine(dyno.engineTorque.value, 1, "N\u00B7m", &dyno.engineTorque.uncertainty) + "\n";
    out += "  at: " + figuresLine(dyno.engineTorque.rpm, 0, "rpm") + "\n";
    // The peaks stand on their own, but the mean and the grid need the common range, which is not
    // set when there is a problem.
    if (!dyno.problem.empty())
        return;
    out += "Mean engine power, " + fixed(dyno.commonLowRpm, 0) + " to " + fixed(dyno.commonHighRpm, 0) +
        " rpm: " + figuresLine(dyno.meanEngineKw, 1, "kW") + "\n";
    for (const DynoGridRow& row : dyno.grid)
        out += "  " + fixed(row.rpm, 0) + " rpm: " + figuresLine(row.engineKw, 1, "kW") + "; " +
            figuresLine(row.engineNm, 1, "N\u00B7m") + "\n";
}

void accelerationText(std::string& out, const AccelerationComparison& run)
{
    for (const RunFigureRow& row : run.intervals)
        out += row.name + ": " + figuresLine(row.seconds, 2, "s") + "\n";
    for (const RunFigureRow& row : run.distances) {
        out += row.name + ": " + figuresLine(row.seconds, 2, "s");
        // Without this test a distance for which no recording has a speed would end in a row of
        // dashes.
        if (std::any_of(row.kmh.begin(), row.kmh.end(), [](const auto& kmh) { return kmh.has_value(); }))
            out += "; trap " + figuresLine(row.kmh, 1, "km/h");
        out += "\n";
    }
    out += "Top speed: " + figuresLine(run.topSpeedKmh, 0, "km/h") + "\n";
}

void scanText(std::string& out, const ScanComparison& scan)
{
    out += "VIN:";
    for (const auto& vin : scan.vin)
        out += " " + vin.value_or("-");
    out += "\n";
    if (scan.vinsDiffer)
        out += "Warning: the VINs differ; these scans are not of one vehicle.\n";
    for (const CodeChange& code : scan.codes)
        out += code.code + " (" + code.kind + "): " + std::string(code.change()) + "\n";
    for (const MonitorChange& monitor : scan.monitors) {
        out += "Readiness " + monitor.name + ":";
        for (const auto& state : monitor.state)
            out += " " + state.value_or("not read") + ";";
        // Each state ends in ";", and the last one is overwritten by the line break: " complete;
        // incomplete;" becomes " complete; incomplete". compareScans keeps only monitors with two
        // differing states, so there is a ";" to overwrite.
        out.back() = '\n';
    }
    for (const TestChange& test : scan.tests) {
        out += "Test " + test.ecu + " " + test.monitor + ", " + test.test + ":";
        for (const auto& verdict : test.verdict)
            out += " " + verdict.value_or("not read") + ";";
        out.back() = '\n';
    }
    // A PID without a mean in any scan has nothing to set side by side and gets no line.
    for (const PidComparison& pid : scan.pids)
        if (std::any_of(pid.mean.begin(), pid.mean.end(), [](const auto& m) { return m.has_value(); }))
            out += pid.name + " (" + pid.ecu + "), mean: " + figuresLine(pid.mean, 1, pid.unit) + "\n";
}

} // namespace

std::string comparisonText(const Comparison& comparison)
{
    std::string out;
    for (std::size_t i = 0; i < comparison.reports.size(); ++i) {
        const Report& report = comparison.reports[i];
        // The path and titles come from outside: a line break or control byte in them is escaped.
        out += std::to_string(i + 1) + ": " + escapedText(report.source);
        if (const std::string title = firstTitle(report.titles); !title.empty())
            out += " (" + escapedText(title) + ")";
        out += "\n";
    }
    // The findings come back already escaped and are added as they are.
    return out + comparisonFindingsText(comparison);
}

std::string comparisonFindingsText(const Comparison& comparison)
{
    std::string out;
    if (comparison.dyno)
        dynoText(out, *comparison.dyno);
    if (comparison.acceleration)
        accelerationText(out, *comparison.acceleration);
    if (comparison.scan)
        scanText(out, *comparison.scan);
    // The section writers append names and units raw; the escaping is this one pass over the
    // joined text.
    return escapedText(out, true);
}

} // namespace quillon::analysis
