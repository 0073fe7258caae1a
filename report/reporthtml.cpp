#include "report/reporthtml.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "report/findings.h"
#include "report/htmlpage.h"
#include "report/reportcharts.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

TableCell number(std::string text)
{
    return {std::move(text), CellKind::number};
}

TableCell number(double value, int decimals, std::string_view unit = {})
{
    return number(fixed(value, decimals) + std::string(unit));
}

void titles(HtmlPage& page, const Report& report)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t i = 0; i < report.titles.size(); ++i)
        if (!report.titles[i].empty())
            rows.push_back(
                {report.titles.size() == 1 ? "Title" : "Title " + std::to_string(i + 1), report.titles[i]});
    if (rows.empty())
        page.none("The recording has no titles.");
    rows.push_back({"Created", dateText(report.createdDate)});
    rows.push_back({"Modified", dateText(report.modifiedDate)});
    page.facts(rows);
}

void charts(HtmlPage& page, const Report& report, bool small)
{
    for (const ReportChart& chart : reportCharts(report)) {
        page.raw(small ? "<figure class=\"small\">\n" : "<figure>\n");
        page.raw("<div class=\"wide\">\n");
        page.raw(renderSvg(chart.chart));
        page.raw("</div>\n<div class=\"narrow\">\n");
        // The narrow drawing's title is the page's text, which wraps where the drawing could not.
        page.element("p", chart.chart.title, "charttitle");
        Chart narrow = chart.chart;
        narrow.title.clear();
        narrow.width = kNarrowChartWidth;
        narrow.height = std::max(200, chart.chart.height * 2 / 3);
        page.raw(renderSvg(narrow));
        page.raw("</div>\n");
        if (!small)
            page.element("figcaption", chart.caption);
        page.raw("</figure>\n");
    }
}

void dynoInputs(HtmlPage& page, const Report& report)
{
    const RunSetup& setup = report.inputs.setup;
    const Car& v = setup.car;
    auto given = [](const std::optional<double>& value, int decimals, std::string_view unit) {
        return value ? fixed(*value, decimals) + std::string(unit) : std::string("not given");
    };
    std::string tyre = v.tyreSize.empty() ? given(v.tyreDiameterMm, 1, " mm")
                                          : v.tyreSize + " (" + given(v.tyreDiameterMm, 1, " mm") + ")";
    page.facts({
        {"Mass (driver included)", given(v.massKg, 1, " kg")},
        {"Tyre", tyre},
        {"Gear ratio", given(v.gearRatio, 3, "")},
        {"Final drive", given(v.finalDrive, 3, "")},
        {"Drag area (Cd \u00D7 A)", fixed(v.dragAreaM2, 3) + " m\u00B2"},
        {"Rolling resistance", fixed(v.rollingResistance, 4)},
        {"Rotating mass", fixed(v.rotatingMassKg, 1) + " kg"},
        {"Drivetrain loss", fixed(v.drivetrainLossPercent, 1) + " %"},
        {"Correction", std::string(correctionName(setup.air.correction))},
        {"Air temperature", fixed(setup.air.temperatureC, 1) + " \u00B0C (" +
                                fixed(setup.air.temperatureC * 9 / 5 + 32, 1) + " \u00B0F)"},
        {"Air pressure",
         fixed(setup.air.pressureHpa, 2) + " hPa (" + fixed(setup.air.pressureHpa * 0.0295300, 2) + " inHg)"},
        {"Humidity", fixed(setup.air.humidityPercent, 0) + " %"},
        {"Smoothing window", setup.smoothingSeconds ? fixed(*setup.smoothingSeconds, 2) + " s"
                                                    : std::string("chosen from the pull")},
        {"Tick rate", std::to_string(report.ticksPerSecond) + " ticks per second"},
    });
}

void dynoBody(HtmlPage& page, const Report& report)
{
    page.section("Figures");
    if (!report.dyno) {
        page.none("No analysis: the samples have no times.");
        return;
    }
    const DynoResult& dyno = *report.dyno;
    if (!dyno.message.empty())
        page.element("p", dyno.message, "warn");
    if (dyno.hasPower() && dyno.peakPower && dyno.peakTorque) {
        const PeakUncertainty u = dyno.uncertainty.value_or(PeakUncertainty{});
        page.table({"", "Engine", "Wheels", "At"},
                   {{"Peak power", powerWithin(dyno.peakPower->engineKw, u.engineKw),
                     powerText(dyno.peakPower->wheelKw), rpmWithin(dyno.peakPower->rpm, u.powerRpm)},
                    {"Peak torque", torqueWithin(dyno.peakTorque->engineNm, u.engineNm),
                     torqueText(dyno.peakTorque->wheelNm), rpmWithin(dyno.peakTorque->rpm, u.torqueRpm)}});
        if (dyno.peakPower->atEndOfPull)
            page.element("p", "Peak power: " + std::string(kPeakAtEndOfPull) + ".", "warn");
        if (dyno.peakTorque->atEndOfPull)
            page.element("p", "Peak torque: " + std::string(kPeakAtEndOfPull) + ".", "warn");
        page.element("p", "Corrected to standard air by a factor of " + fixed(dyno.correctionFactor, 4) +
                              " (" + std::string(correctionName(report.inputs.setup.air.correction)) +
                              "); air density " + fixed(dyno.airDensity, 4) + " kg/m\u00B3.");
    } else if (!dyno.missing.empty()) {
        const std::vector<std::string> advice = powerCurveAdvice(dyno.missing, CarInputWay::options);
        for (std::size_t i = 0; i < advice.size(); ++i)
            page.element("p", advice[i], i == 0 ? "warn" : "");
    }
    if (dyno.pullFound)
        page.facts({{"Pull", fixed(dyno.startRpm, 0) + " to " + fixed(dyno.endRpm, 0) + " rpm"},
                    {"Duration", fixed(dyno.pullSeconds, 2) + " s"},
                    {"Mean rise", fixed(dyno.rpmPerSecond, 0) + " rpm/s"}});
    page.section("Charts");
    charts(page, report, false);
    page.section("Inputs");
    dynoInputs(page, report);
    page.section("Quality");
    const DynoQuality& q = dyno.quality;
    page.element("p", "Samples every " + fixed(q.meanIntervalSeconds * 1000, 1) +
                          " ms on average; engine speed in steps of " + fixed(q.resolutionRpm, 0) + " rpm; " +
                          fixed(q.noiseRpm, 1) + " rpm (RMS) of noise about the smooth rise; smoothed over " +
                          fixed(dyno.smoothing.seconds, 2) + " s (" + dyno.smoothing.method + ").");
    if (!q.warning.empty())
        page.element("p", q.warning, "warn");
}

void accelerationBody(HtmlPage& page, const Report& report)
{
    page.section("Timeslip");
    if (!report.acceleration) {
        page.none("No analysis: the samples have no times.");
        return;
    }
    const AccelerationResult& run = *report.acceleration;
    if (!run.timed()) {
        page.element("p", problemText(run.problem), "warn");
        return;
    }
    page.element("p", std::string(run.start == StartKind::Standstill ? "Standing start" : "Rolling start") +
                          (run.rolloutApplied
                               ? ", with the rollout of the first foot (" + fixed(run.rolloutSeconds, 3) +
                                     " s) subtracted, as drag strips time it"
                               : "") +
                          ". Top speed " +
                          (run.topSpeedAtCeiling ? std::string(limitText(FigureLimit::Ceiling))
                                                 : speedText(run.topSpeedKmh)) +
                          ".");
    std::vector<TableRow> intervals;
    for (const IntervalFigure& figure : run.intervals)
        intervals.push_back(
            {{std::string(figure.name), CellKind::kept},
             figure.seconds ? number(*figure.seconds, 2, " s") : std::string(limitText(figure.limit)),
             figure.seconds ? "\u00B1 " + fixed(figure.uncertaintySeconds, 2) + " s" : std::string()});
    page.table({"Interval", "Time", "Uncertainty"}, intervals);
    std::vector<TableRow> distances;
    for (const DistanceFigure& figure : run.distances)
        distances.push_back(
            {{std::string(figure.name), CellKind::kept},
             figure.seconds ? number(*figure.seconds, 2, " s") : std::string(limitText(figure.limit)),
             figure.kmh ? speedText(*figure.kmh) : std::string(),
             figure.kmhAtMark ? speedText(*figure.kmhAtMark) : std::string(),
             figure.seconds ? "\u00B1 " + fixed(figure.uncertaintySeconds, 2) + " s, \u00B1 " +
                                  fixed(figure.uncertaintyKmh, 1) + " km/h"
                            : std::string()});
    page.table({"Distance", "Time", "Trap speed", "At the mark", "Uncertainty"}, distances);
    page.section("Chart");
    charts(page, report, false);
    page.section("Inputs and quality");
    page.facts({{"Rollout", report.inputs.rollout ? "asked for" : "not asked for"},
                {"Tick rate", std::to_string(report.ticksPerSecond) + " ticks per second"},
                {"Samples", std::to_string(report.samples.size()) + ", every " +
                                fixed(run.sampleIntervalSeconds * 1000, 0) + " ms (median)"},
                {"Speed readings", "whole km/h"}});
    page.element(
        "p", "The times are read on a speed trace fitted to the whole-km/h readings between the samples "
             "around each speed, not at the first sample past it. A standing start is placed from a model of "
             "the launch (the drive taken up over up to 0.4 s, then an even acceleration) held against the "
             "first readings, a reading of 0 km/h meaning below half a km/h. The trap speed is the mean over "
             "the last 66 ft before the mark, as a drag strip measures it. Each figure's uncertainty is what "
             "the sample interval and the 1 km/h steps leave; a speed of 255 km/h, the largest a recording "
             "holds, is no measurement.");
}

std::string optionalText(const std::optional<std::string>& text)
{
    return text ? *text : std::string("not recorded");
}

void identity(HtmlPage& page, const ScanReport& v)
{
    page.section("Vehicle identity");
    if (v.vins.empty()) {
        page.none("VIN: not recorded.");
    } else {
        std::vector<TableRow> rows;
        for (const VehicleVin& vin : v.vins) {
            std::string years;
            for (int year : vin.modelYears)
                years += (years.empty() ? "" : ", ") + std::to_string(year);
            rows.push_back({vin.text, vin.ecu, std::string(vinVerdictText(vin.checkDigit)),
                            years.empty() ? "-" : years, vin.region ? *vin.region : std::string("-")});
        }
        page.table({"VIN", "Control unit", "Check digit", "Model year", "Region"}, rows);
    }
    std::vector<TableRow> named;
    for (const EcuEntry& ecu : v.ecus)
        named.push_back({ecu.ecu, ecu.name ? *ecu.name : std::string("not recorded")});
    if (!named.empty())
        page.table({"Control unit", "Name"}, named);
    page.element("h3", "Calibrations");
    if (v.calibrations.empty()) {
        page.none();
    } else {
        std::vector<TableRow> rows;
        for (const Calibration& calibration : v.calibrations) {
            char cvn[16] = "not recorded";
            if (calibration.cvn)
                std::snprintf(cvn, sizeof cvn, "%08X", static_cast<unsigned>(*calibration.cvn));
            rows.push_back({calibration.ecu, optionalText(calibration.id), cvn});
        }
        page.table({"Control unit", "Calibration id", "CVN"}, rows);
    }
}

void status(HtmlPage& page, const ScanReport& v)
{
    page.section("Status");
    if (!v.mil) {
        page.none("Lamp and readiness: not recorded.");
        return;
    }
    page.element("p", std::string("Check-engine lamp ") + (*v.mil ? "ON" : "off") + "; " +
                          (v.storedCodeCount ? std::to_string(*v.storedCodeCount) : std::string("?")) +
                          " stored codes reported.",
                 *v.mil ? "big warn" : "big");
    if (!v.readiness.empty())
        page.element("p", "Readiness: " + readinessText(v), incompleteMonitors(v).empty() ? "" : "warn");
    for (const EcuStatus& unit : v.statuses) {
        page.element("h3", "Readiness of " + unit.ecu + " (" +
                               std::string(ignitionName(unit.status.ignition)) + " ignition)");
        std::vector<TableRow> rows;
        for (const ReadinessMonitor& monitor : unit.status.monitors)
            rows.push_back({std::string(monitor.name), monitor.supported ? "supported" : "not supported",
                            !monitor.supported
                                ? "-"
                                : (monitor.complete.value_or(false) ? "complete" : "NOT complete")});
        page.table({"Monitor", "Supported", "Complete"}, rows);
    }
}

void codes(HtmlPage& page, const char* heading, const std::optional<std::vector<TroubleCode>>& list)
{
    page.element("h3", heading);
    if (!list) {
        page.none();
        return;
    }
    if (list->empty()) {
        page.element("p", "None.");
        return;
    }
    std::vector<TableRow> rows;
    for (const TroubleCode& code : *list)
        rows.push_back(
            {code.code, code.ecu, code.info ? code.info->description : std::string("not a trouble code")});
    page.table({"Code", "Control unit", "Description"}, rows);
}

void tests(HtmlPage& page, const ScanReport& v)
{
    page.section("Test results");
    if (!v.testResults) {
        page.none("On-board monitoring (mode 6): not recorded.");
    } else {
        const std::vector<const MonitorTest*> failed = failedTests(v);
        if (failed.empty())
            page.element("p", "No test failed.");
        for (const MonitorTest* test : failed)
            page.element("p", "Failed: " + failedTestText(*test), "warn");
        std::vector<TableRow> rows;
        for (const MonitorTest& test : *v.testResults)
            rows.push_back({test.ecu, test.monitor, test.test, test.valueText, test.minText, test.maxText,
                            test.unit, std::string(verdictName(test.verdict))});
        page.table({"Control unit", "Monitor", "Test", "Value", "Minimum", "Maximum", "Unit", "Result"},
                   rows);
    }
    if (!v.oxygenSensorTests.empty()) {
        page.element("h3", "Oxygen sensors (mode 5)");
        std::vector<TableRow> rows;
        for (const OxygenSensorTest& test : v.oxygenSensorTests)
            rows.push_back({test.ecu, test.test, std::to_string(test.sensor), test.value, test.min, test.max,
                            test.unit});
        page.table({"Control unit", "Test", "Sensor", "Value", "Minimum", "Maximum", "Unit"}, rows);
    }
    if (!v.controlAnswers.empty()) {
        page.element("h3", "On-board controls (mode 8)");
        std::vector<TableRow> rows;
        for (const ControlAnswer& answer : v.controlAnswers) {
            std::string data;
            for (std::uint8_t byte : answer.data) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X ", byte);
                data += hex;
            }
            char tid[8];
            std::snprintf(tid, sizeof tid, "0x%02X", answer.tid);
            rows.push_back({answer.ecu, tid, answer.negative ? "refused" : "answered", data});
        }
        page.table({"Control unit", "Test id", "Answer", "Data"}, rows);
    }
}

void freezeFrames(HtmlPage& page, const ScanReport& v)
{
    page.section("Freeze frames");
    if (v.freezeFrames.empty()) {
        page.none();
        return;
    }
    for (const FreezeFrame& frame : v.freezeFrames) {
        page.element("h3", "Stored by " + (frame.code ? *frame.code : std::string("an unknown code")) + " (" +
                               frame.ecu + ")");
        std::vector<TableRow> rows;
        for (const PidReading& reading : frame.values)
            rows.push_back(
                {reading.name, reading.text + (reading.metricUnit.empty() ? "" : " " + reading.metricUnit),
                 reading.english ? fixed(*reading.english, 1) + " " + reading.englishUnit : std::string()});
        page.table({"Value", "Metric", "English"}, rows);
    }
}

void pids(HtmlPage& page, const Report& report)
{
    const ScanReport& v = *report.scan;
    page.section("PIDs of the log");
    if (v.pids.empty()) {
        page.none();
        return;
    }
    std::vector<TableRow> rows;
    for (const PidStats& pid : v.pids) {
        // The minimum and maximum are values of the log, written as the export writes them.
        auto stat = [&](double ValueStats::*field, const std::optional<ValueStats>& stats, int decimals) {
            return stats ? number(pidValueText((*stats).*field, decimals)) : std::string();
        };
        const int d = pid.metricDecimals;
        rows.push_back(
            {pid.name, pid.ecu, pid.metricUnit, number(std::to_string(pid.count)),
             pid.metric ? stat(&ValueStats::min, pid.metric, d) : pid.firstText,
             stat(&ValueStats::max, pid.metric, d),
             pid.metric ? number(pid.metric->mean, d + 1) : TableCell(std::string()),
             pid.firstText, pid.lastText,
             pid.english ? pidValueText(pid.english->min, pid.englishDecimals) + " to " +
                               pidValueText(pid.english->max, pid.englishDecimals) + " " + pid.englishUnit
                         : std::string()});
    }
    page.table(
        {"PID", "Control unit", "Unit", "Values", "Minimum", "Maximum", "Mean", "First", "Last", "English"},
        rows);
    page.element(
        "p",
        report.kind == ReportKind::liveData
            ? "Each chart shows one PID against the sample number of its values: the log holds no times."
            : "Each chart shows one PID against the sample number of its values, as the export numbers them.",
        "none");
    charts(page, report, true);
}

void vehicleBody(HtmlPage& page, const Report& report)
{
    if (!report.scan) {
        page.none("Nothing could be read.");
        return;
    }
    const ScanReport& v = *report.scan;
    identity(page, v);
    status(page, v);
    page.section("Trouble codes");
    codes(page, "Stored (mode 3)", v.storedCodes);
    codes(page, "Pending (mode 7)", v.pendingCodes);
    if (!v.otherCodes.empty())
        codes(page, "Other", v.otherCodes);
    freezeFrames(page, v);
    tests(page, v);
    pids(page, report);
    if (v.questions) {
        page.section("Questions the handheld asked");
        std::vector<TableRow> rows;
        for (const Question& question : *v.questions) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%02X", question.mode);
            char pid[8] = "-";
            if (question.pid)
                std::snprintf(pid, sizeof pid, "%02X", *question.pid);
            rows.push_back({mode, pid, number(std::to_string(question.asked)),
                            number(std::to_string(question.answered)),
                            number(std::to_string(question.refused))});
        }
        page.table({"Mode", "PID", "Asked", "Answered", "Refused"}, rows);
    }
    page.element("p",
                 std::to_string(report.frameCount) +
                     (report.kind == ReportKind::liveData ? " frames decoded." : " frames logged."),
                 "none");
}

} // namespace

std::string reportHtml(const Report& report)
{
    const std::string heading(reportKindName(report.kind, KindWording::heading));
    std::string title = heading;
    if (const std::string first = firstTitle(report.titles); !first.empty())
        title += ": " + first;
    HtmlPage page(title, PageKind::report);
    page.element("h1", heading);
    page.verbatim("p", report.source, "source");
    titles(page, report);
    page.raw("</header>\n");
    if (!report.messages.empty()) {
        page.section("Messages");
        page.raw("<ul>\n");
        for (const std::string& message : report.messages)
            page.element("li", message, "warn");
        page.raw("</ul>\n");
    }
    switch (report.kind) {
    case ReportKind::dyno:
        dynoBody(page, report);
        break;
    case ReportKind::acceleration:
        accelerationBody(page, report);
        break;
    case ReportKind::liveData:
    case ReportKind::communicationLog:
        vehicleBody(page, report);
        break;
    }
    return page.finish("Made by quillon-report from the recording above.");
}

} // namespace quillon::analysis
