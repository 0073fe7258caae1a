/*
 * Turns a finished comparison into JSON, either as a value or as indented text. comparisonJson
 * writes the header keys, then passes each section that is present to its own builder and writes
 * null for a section that is not. Figures measured once per recording become arrays in the order
 * of the recordings, with null in the slot of a missing figure, so one index names the same
 * recording throughout.
 */
#include "report/comparewriters.h"
#include "report/findings.h"
#include "report/jsonvalue.h"

namespace quillon::analysis {

namespace {

using nlohmann::json;

// A missing figure keeps its slot as null; dropping it would shift the later recordings to a wrong
// index.
json list(const Figures& figures)
{
    // A default json value is null, so the explicit array makes an empty list come out as [].
    json out = json::array();
    for (const auto& figure : figures)
        out.push_back(orNull(figure));
    return out;
}

// The differences against the first recording, null for the first itself.
json differences(const Figures& figures)
{
    json out = json::array();
    // difference(figures, 0) would give 0 for a figure that is there, which reads like a measured
    // change of nothing. Figures of 100, 104 and a missing one give [null, 4, null].
    for (std::size_t i = 0; i < figures.size(); ++i)
        out.push_back(i == 0 ? json(nullptr) : orNull(difference(figures, i)));
    return out;
}

// The order of this array is the key to all the others: slot i of a figure list belongs to entry i
// here.
json recordingsJson(const Comparison& comparison)
{
    json out = json::array();
    for (const Report& report : comparison.reports) {
        out.push_back({{"source", report.source},
                       {"type", std::string(reportKindName(report.kind))},
                       {"titles", report.titles},
                       {"created", orNull(isoDate(report.createdDate))},
                       {"messages", report.messages}});
    }
    return out;
}

// The unit is a suffix for the keys: "Kw" gives engineKw, wheelKw, uncertaintyKw and differenceKw,
// while the engine speed keys stay the same for power and torque. The wheel figures come as their
// own argument because DynoComparison holds them beside the peaks.
json peakJson(const PeakFigures& peak, const Figures& wheel, std::string_view unit)
{
    const std::string u(unit);
    return {
        {"engine" + u, list(peak.value)},
        {"wheel" + u, list(wheel)},
        {"rpm", list(peak.rpm)},
        {"uncertainty" + u, list(peak.uncertainty)},
        {"uncertaintyRpm", list(peak.rpmUncertainty)},
        {"difference" + u, differences(peak.value)},
        {"differenceRpm", differences(peak.rpm)},
    };
}

json dynoJson(const DynoComparison& dyno)
{
    // When the comparison has a problem text there are no rows to add, as compareDyno returns
    // before it fills the grid.
    json grid = json::array();
    for (const DynoGridRow& row : dyno.grid)
        grid.push_back({{"rpm", row.rpm},
                        {"engineKw", list(row.engineKw)},
                        {"engineNm", list(row.engineNm)},
                        {"wheelKw", list(row.wheelKw)},
                        {"wheelNm", list(row.wheelNm)},
                        {"engineDifferenceKw", differences(row.engineKw)},
                        {"engineDifferenceNm", differences(row.engineNm)}});
    // An empty problem text is the sign that the common range was set.
    const bool common = dyno.problem.empty();
    // The peaks are written even with a problem, since a recording that has a curve still has its
    // own peak. Only the range and the grid turn null.
    return {
        {"problem", common ? json(nullptr) : json(dyno.problem)},
        {"commonRange",
         common ? json{{"lowRpm", dyno.commonLowRpm}, {"highRpm", dyno.commonHighRpm}} : json(nullptr)},
        {"stepRpm", kCompareStepRpm},
        {"peakPower", peakJson(dyno.enginePower, dyno.wheelPowerKw, "Kw")},
        {"peakTorque", peakJson(dyno.engineTorque, dyno.wheelTorqueNm, "Nm")},
        {"meanEngineKw", list(dyno.meanEngineKw)},
        {"meanDifferenceKw", differences(dyno.meanEngineKw)},
        {"grid", common ? std::move(grid) : json(nullptr)},
    };
}

// Interval rows are passed with speeds false: compareAcceleration leaves their speeds blank, so
// the keys would hold nothing but nulls.
json figuresJson(const std::vector<RunFigureRow>& rows, bool speeds)
{
    json out = json::object();
    for (const RunFigureRow& row : rows) {
        json figure = {{"seconds", list(row.seconds)},
                       {"uncertaintySeconds", list(row.uncertaintySeconds)},
                       {"differenceSeconds", differences(row.seconds)}};
        if (speeds) {
            figure["kmh"] = list(row.kmh);
            figure["differenceKmh"] = differences(row.kmh);
        }
        // The row's name is the key, so the names must differ: a second row of the same name would
        // replace the first.
        out[row.name] = std::move(figure);
    }
    return out;
}

json accelerationJson(const AccelerationComparison& run)
{
    return {
        {"intervals", figuresJson(run.intervals, false)},
        {"distances", figuresJson(run.distances, true)},
        {"topSpeedKmh", list(run.topSpeedKmh)},
        {"topSpeedDifferenceKmh", differences(run.topSpeedKmh)},
    };
}

json states(const std::vector<std::optional<std::string>>& values)
{
    json out = json::array();
    for (const auto& value : values)
        out.push_back(orNull(value));
    return out;
}

json scanJson(const ScanComparison& scan)
{
    json mil = json::array();
    for (const auto& on : scan.mil)
        mil.push_back(orNull(on));
    json codes = json::array();
    for (const CodeChange& code : scan.codes) {
        // Three answers are kept apart: true for a code that was held, false for one that was
        // absent, and null where the scan did not read codes of that kind.
        json present = json::array();
        for (const std::optional<bool>& p : code.present)
            present.push_back(orNull(p));
        codes.push_back({{"code", code.code},
                         {"kind", code.kind},
                         {"description", code.description.empty() ? json(nullptr) : json(code.description)},
                         {"present", std::move(present)},
                         {"change", std::string(code.change())}});
    }
    json monitors = json::array();
    for (const MonitorChange& monitor : scan.monitors)
        monitors.push_back({{"name", monitor.name}, {"states", states(monitor.state)}});
    json tests = json::array();
    for (const TestChange& test : scan.tests) {
        json values = json::array();
        // The value texts are plain strings and cannot say that they are missing, so the verdict
        // in the same slot decides. Without it a scan that lacks the test would show an empty text
        // as its value.
        for (std::size_t i = 0; i < test.valueText.size(); ++i)
            values.push_back(test.verdict[i] ? json(test.valueText[i]) : json(nullptr));
        tests.push_back({{"ecu", test.ecu},
                         {"monitor", test.monitor},
                         {"test", test.test},
                         {"verdicts", states(test.verdict)},
                         {"values", std::move(values)}});
    }
    json pids = json::array();
    for (const PidComparison& pid : scan.pids)
        pids.push_back({{"pid", pid.pid},
                        {"ecu", pid.ecu},
                        {"name", pid.name},
                        {"unit", pid.unit},
                        {"count", pid.count},
                        {"min", list(pid.min)},
                        {"mean", list(pid.mean)},
                        {"max", list(pid.max)},
                        {"meanDifference", differences(pid.mean)}});
    return {
        {"vins", states(scan.vin)},
        {"vinsDiffer", scan.vinsDiffer},
        {"mil", std::move(mil)},
        {"codes", std::move(codes)},
        {"monitors", std::move(monitors)},
        {"tests", std::move(tests)},
        {"pids", std::move(pids)},
    };
}

} // namespace

json comparisonJson(const Comparison& comparison)
{
    // This starts as null and becomes an object with the first key assigned.
    json out;
    out["schemaVersion"] = kCompareSchemaVersion;
    out["type"] = "comparison";
    // Both kinds of log fill the same section, so a script sees one kind for them, named like that
    // section's key.
    const bool scan =
        comparison.kind == ReportKind::liveData || comparison.kind == ReportKind::communicationLog;
    out["kind"] = scan ? "scan" : std::string(reportKindName(comparison.kind));
    out["recordings"] = recordingsJson(comparison);
    out["dyno"] = comparison.dyno ? dynoJson(*comparison.dyno) : json(nullptr);
    out["acceleration"] =
        comparison.acceleration ? accelerationJson(*comparison.acceleration) : json(nullptr);
    out["scan"] = comparison.scan ? scanJson(*comparison.scan) : json(nullptr);
    return out;
}

std::string comparisonJsonText(const Comparison& comparison)
{
    // Sources and titles may hold bytes that are not valid UTF-8. The replace handler puts a
    // replacement character there, where the default handler would throw.
    return comparisonJson(comparison).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace quillon::analysis
