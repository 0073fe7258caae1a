#include "report/reporttext.h"

#include "common/util/escapedtext.h"

#include "report/findings.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

void dynoLines(const Report& report, std::string& out)
{
    if (!report.dyno) {
        out += "No analysis: the samples have no times.\n";
        return;
    }
    const DynoResult& dyno = *report.dyno;
    if (!dyno.message.empty()) {
        out += dyno.message + "\n";
        return;
    }
    out += "Pull: " + fixed(dyno.startRpm, 0) + " to " + fixed(dyno.endRpm, 0) + " rpm in " +
           fixed(dyno.pullSeconds, 2) + " s, " + fixed(dyno.rpmPerSecond, 0) + " rpm/s\n";
    if (!dyno.hasPower()) {
        for (const std::string& sentence : powerCurveAdvice(dyno.missing, CarInputWay::options))
            out += sentence + "\n";
        return;
    }
    const PeakUncertainty u = dyno.uncertainty.value_or(PeakUncertainty{});
    const auto atEnd = [](bool end) { return end ? "; " + std::string(kPeakAtEndOfPull) : std::string(); };
    if (dyno.peakPower)
        out += "Peak power:  " + powerWithin(dyno.peakPower->engineKw, u.engineKw) + " at the engine, " +
               powerText(dyno.peakPower->wheelKw) + " at the wheels, at " +
               rpmWithin(dyno.peakPower->rpm, u.powerRpm) + atEnd(dyno.peakPower->atEndOfPull) + "\n";
    if (dyno.peakTorque)
        out += "Peak torque: " + torqueWithin(dyno.peakTorque->engineNm, u.engineNm) + " at the engine, " +
               torqueText(dyno.peakTorque->wheelNm) + " at the wheels, at " +
               rpmWithin(dyno.peakTorque->rpm, u.torqueRpm) + atEnd(dyno.peakTorque->atEndOfPull) + "\n";
    if (!dyno.quality.warning.empty())
        out += "Warning: " + dyno.quality.warning + "\n";
}

void accelerationLines(const Report& report, std::string& out)
{
    if (!report.acceleration) {
        out += "No analysis: the samples have no times.\n";
        return;
    }
    const AccelerationResult& run = *report.acceleration;
    if (!run.timed()) {
        out += std::string(problemText(run.problem)) + "\n";
        return;
    }
    out +=
        std::string(run.start == StartKind::Standstill ? "Standing start" : "Rolling start") +
        (run.rolloutApplied ? ", rollout of the first foot subtracted" : "") + "; top speed " +
        (run.topSpeedAtCeiling ? std::string(limitText(FigureLimit::Ceiling)) : speedText(run.topSpeedKmh)) +
        "\n";
    for (const IntervalFigure& figure : run.intervals)
        out +=
            std::string(figure.name) + ": " +
            (figure.seconds ? fixed(*figure.seconds, 2) + " s \u00B1 " + fixed(figure.uncertaintySeconds, 2)
                            : std::string(limitText(figure.limit))) +
            "\n";
    // A distance with its trap speed (the mean over the last 66 ft) and the speed at the mark.
    for (const DistanceFigure& figure : run.distances) {
        out += std::string(figure.name) + ": ";
        if (figure.seconds && figure.kmhAtMark)
            out += fixed(*figure.seconds, 2) + " s \u00B1 " + fixed(figure.uncertaintySeconds, 2) +
                   (figure.kmh ? ", trap " + speedText(*figure.kmh) + "," : std::string(",")) + " " +
                   speedText(*figure.kmhAtMark) + " at the mark";
        else
            out += limitText(figure.limit);
        out += "\n";
    }
}

// A heading line and the items under it, indented; "none" or "not recorded" on the heading's
// line when there are no items.
void listLines(std::string& out, std::string_view heading, const std::vector<std::string>& items,
               std::string_view empty = "none")
{
    out += heading;
    if (items.empty()) {
        out += " ";
        out += empty;
        out += "\n";
        return;
    }
    out += "\n";
    for (const std::string& item : items)
        out += "  " + item + "\n";
}

void codeLines(std::string& out, std::string_view heading,
               const std::optional<std::vector<TroubleCode>>& list)
{
    std::vector<std::string> items;
    if (list)
        for (const TroubleCode& code : *list)
            items.push_back(troubleCodeText(code));
    listLines(out, heading, items, list ? "none" : "not recorded");
}

void vehicleLines(const Report& report, std::string& out)
{
    if (!report.scan) {
        out += "Nothing could be read.\n";
        return;
    }
    const ScanReport& scan = *report.scan;
    if (scan.vins.empty())
        out += "VIN: not recorded\n";
    for (const VehicleVin& vin : scan.vins)
        out += "VIN: " + vin.text + " (" + vin.ecu + ", " + (vin.checkDigit ? "check digit " : "") +
               std::string(vinVerdictText(vin.checkDigit)) + ")\n";
    out += "Check-engine lamp: " + std::string(scan.mil ? (*scan.mil ? "on" : "off") : "not recorded");
    if (scan.storedCodeCount)
        out += ", " + std::to_string(*scan.storedCodeCount) + " stored codes reported";
    out += "\n";
    out +=
        "Readiness: " + (scan.readiness.empty() ? std::string("not recorded") : readinessText(scan)) + "\n";
    codeLines(out, "Stored codes:", scan.storedCodes);
    codeLines(out, "Pending codes:", scan.pendingCodes);
    if (!scan.otherCodes.empty())
        codeLines(out, "Other codes:", scan.otherCodes);
    std::vector<std::string> failed;
    for (const MonitorTest* test : failedTests(scan))
        failed.push_back(failedTestText(*test));
    listLines(out, "Failed tests:", failed, scan.testResults ? "none" : "not recorded");
    std::vector<std::string> frames;
    for (const FreezeFrame& frame : scan.freezeFrames)
        frames.push_back(freezeFrameText(frame));
    listLines(out, "Freeze frames:", frames, "not recorded");
    std::vector<std::string> pids;
    for (const PidStats& pid : scan.pids)
        pids.push_back(pidText(pid));
    listLines(out,
              "PIDs: " + std::to_string(scan.pids.size()) + " (" + std::to_string(report.frameCount) +
                  (report.kind == ReportKind::liveData ? " frames decoded)" : " frames logged)"),
              pids, "");
}

} // namespace

std::string reportText(const Report& report)
{
    std::string out = escapedText(report.source) + ": " + std::string(reportKindName(report.kind));
    const std::string titles = joinedTitles(report.titles, " | ");
    if (!titles.empty())
        out += " \u2014 " + escapedText(titles);
    out += "\n";
    out += "Created: " + dateText(report.createdDate) + "; modified: " + dateText(report.modifiedDate) +
           " (the handheld's clock)\n";
    switch (report.kind) {
    case ReportKind::dyno:
        dynoLines(report, out);
        break;
    case ReportKind::acceleration:
        accelerationLines(report, out);
        break;
    case ReportKind::liveData:
    case ReportKind::communicationLog:
        vehicleLines(report, out);
        break;
    }
    // Whatever else came from the recording (a control unit's name, a test's text) reaches a
    // terminal as printable text too; the writer's own line breaks stay.
    return escapedText(out, true);
}

} // namespace quillon::analysis
