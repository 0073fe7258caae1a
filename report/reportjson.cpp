#include "report/reportjson.h"

#include "report/findings.h"
#include "report/jsonvalue.h"
#include "report/scanjson.h"

namespace quillon::analysis {

namespace {

using nlohmann::json;

// The inputs of the dyno model as used, defaults applied: every key present, null for a figure
// of the car that was not given.
json inputsJson(const RunSetup& setup)
{
    const Car& car = setup.car;
    const AirSetup& air = setup.air;
    return {
        {"massKg", orNull(car.massKg)},
        {"tyreSize", car.tyreSize.empty() ? json(nullptr) : json(car.tyreSize)},
        {"tyreDiameterMm", orNull(car.tyreDiameterMm)},
        {"gearRatio", orNull(car.gearRatio)},
        {"finalDrive", orNull(car.finalDrive)},
        {"dragAreaM2", car.dragAreaM2},
        {"rollingResistance", car.rollingResistance},
        {"rotatingMassKg", car.rotatingMassKg},
        {"drivetrainLossPercent", car.drivetrainLossPercent},
        {"correction", std::string(correctionName(air.correction))},
        {"airTemperatureC", air.temperatureC},
        {"airPressureHpa", air.pressureHpa},
        {"humidityPercent", air.humidityPercent},
        {"smoothingSeconds", orNull(setup.smoothingSeconds)},
    };
}

json qualityJson(const DynoQuality& quality)
{
    return {
        {"meanIntervalSeconds", quality.meanIntervalSeconds},
        {"stepRpm", quality.rpmStep},
        {"resolutionRpm", quality.resolutionRpm},
        {"noiseRpm", quality.noiseRpm},
        {"slip", quality.slip},
        {"slipRpm", quality.slip ? json(quality.slipRpm) : json(nullptr)},
        {"warning", quality.warning.empty() ? json(nullptr) : json(quality.warning)},
    };
}

json dynoJson(const Report& report)
{
    json out = {
        {"samples", report.samples.size()},
        {"inputs", inputsJson(report.inputs.setup)},
        {"airDensityKgM3", nullptr},
        {"correctionFactor", nullptr},
        {"problem", nullptr},
        {"pull", nullptr},
        {"quality", nullptr},
        {"smoothing", nullptr},
        {"peakPower", nullptr},
        {"peakTorque", nullptr},
        {"uncertainty", nullptr},
        {"curve", nullptr},
    };
    if (!report.dyno) {
        out["missing"] = missingOptions(report.inputs.setup.car);
        return out;
    }
    const DynoResult& dyno = *report.dyno;
    out["missing"] = dyno.missing;
    out["correctionFactor"] = dyno.correctionFactor;
    out["airDensityKgM3"] = dyno.airDensity;
    if (!dyno.message.empty())
        out["problem"] = dyno.message;
    if (dyno.pullFound)
        // The pull's length, and where it lies on the handheld's clock (which counts from
        // whenever the handheld last started it, not from the pull).
        out["pull"] = {{"seconds", dyno.pullSeconds},
                       {"clockSeconds", {{"start", dyno.pullStartSeconds}, {"end", dyno.pullEndSeconds}}},
                       {"startRpm", dyno.startRpm},
                       {"endRpm", dyno.endRpm},
                       {"rpmPerSecond", dyno.rpmPerSecond}};
    out["quality"] = qualityJson(dyno.quality);
    if (dyno.pullFound)
        out["smoothing"] = {{"method", dyno.smoothing.method}, {"seconds", dyno.smoothing.seconds}};
    if (!dyno.hasPower())
        return out;
    if (dyno.peakPower)
        out["peakPower"] = {{"wheelKw", dyno.peakPower->wheelKw},
                            {"engineKw", dyno.peakPower->engineKw},
                            {"rpm", dyno.peakPower->rpm},
                            {"atEndOfPull", dyno.peakPower->atEndOfPull}};
    if (dyno.peakTorque)
        out["peakTorque"] = {{"wheelNm", dyno.peakTorque->wheelNm},
                             {"engineNm", dyno.peakTorque->engineNm},
                             {"rpm", dyno.peakTorque->rpm},
                             {"atEndOfPull", dyno.peakTorque->atEndOfPull}};
    if (dyno.uncertainty)
        // Half-widths about each peak figure that hold the truth about 95 % of the time.
        out["uncertainty"] = {
            {"peakPower", {{"engineKw", dyno.uncertainty->engineKw}, {"rpm", dyno.uncertainty->powerRpm}}},
            {"peakTorque", {{"engineNm", dyno.uncertainty->engineNm}, {"rpm", dyno.uncertainty->torqueRpm}}}};
    json curve = json::array();
    for (const DynoPoint& point : dyno.curve)
        curve.push_back({{"rpm", point.rpm},
                         {"wheelKw", point.wheelKw},
                         {"wheelNm", point.wheelNm},
                         {"engineKw", point.engineKw},
                         {"engineNm", point.engineNm}});
    out["curve"] = std::move(curve);
    return out;
}

// Every figure of the run under its name, null where the run does not reach it; the
// uncertainties under the same names.
json accelerationJson(const Report& report)
{
    json out = {
        {"samples", report.samples.size()},
        {"problem", nullptr},
        {"start", nullptr},
        {"clockSeconds", nullptr},
        {"rollout", nullptr},
        {"rolloutSeconds", nullptr},
        {"topSpeedKmh", nullptr},
        {"topSpeedReason", nullptr},
        {"sampleIntervalSeconds", nullptr},
        {"intervals", nullptr},
        {"distances", nullptr},
        {"uncertainty", nullptr},
        {"reasons", nullptr},
    };
    if (!report.acceleration)
        return out;
    const AccelerationResult& run = *report.acceleration;
    if (!run.timed())
        out["problem"] = std::string(problemText(run.problem));
    out["start"] = run.start == StartKind::Standstill ? "standstill" : "rolling";
    // Every time of the run counts from its start; this is where the start lies on the
    // handheld's clock.
    out["clockSeconds"] = {{"start", run.startSeconds}};
    out["rollout"] = run.rolloutApplied;
    out["rolloutSeconds"] = run.rolloutSeconds;
    // A top reading at the ceiling is no measurement of the top speed.
    out["topSpeedKmh"] = run.topSpeedAtCeiling ? json(nullptr) : json(run.topSpeedKmh);
    out["topSpeedReason"] =
        run.topSpeedAtCeiling ? json(std::string(limitText(FigureLimit::Ceiling))) : json(nullptr);
    out["sampleIntervalSeconds"] = run.sampleIntervalSeconds;
    json intervals = json::object();
    json distances = json::object();
    json uncertainty = json::object();
    // Why each figure that is null is so: not reached, or not measurable at the ceiling.
    json reasons = json::object();
    const auto reason = [](FigureLimit limit) {
        return limit == FigureLimit::None ? json(nullptr) : json(std::string(limitText(limit)));
    };
    for (const IntervalFigure& figure : run.intervals) {
        const std::string name(figure.name);
        reasons[name] = reason(figure.limit);
        intervals[name] = figure.seconds ? json{{"seconds", *figure.seconds}} : json(nullptr);
        uncertainty[name] = figure.seconds ? json{{"seconds", figure.uncertaintySeconds}} : json(nullptr);
    }
    for (const DistanceFigure& figure : run.distances) {
        const std::string name(figure.name);
        reasons[name] = reason(figure.limit);
        const bool reached = figure.seconds && figure.kmhAtMark;
        // kmh is the trap speed (the mean over the last 66 ft), null for a distance shorter than that.
        distances[name] = reached ? json{{"seconds", *figure.seconds},
                                         {"kmh", orNull(figure.kmh)},
                                         {"kmhAtMark", *figure.kmhAtMark}}
                                  : json(nullptr);
        uncertainty[name] = reached
                                ? json{{"seconds", figure.uncertaintySeconds}, {"kmh", figure.uncertaintyKmh}}
                                : json(nullptr);
    }
    out["intervals"] = std::move(intervals);
    out["distances"] = std::move(distances);
    out["uncertainty"] = std::move(uncertainty);
    out["reasons"] = std::move(reasons);
    return out;
}

std::string documentText(const json& document)
{
    // Texts that are not UTF-8 (a source path in another encoding) are replaced, not refused.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

json reportJson(const Report& report)
{
    const bool scanned = report.kind == ReportKind::liveData || report.kind == ReportKind::communicationLog;
    json out;
    out["schemaVersion"] = kReportSchemaVersion;
    out["type"] = std::string(reportKindName(report.kind));
    out["source"] = report.source;
    out["titles"] = report.titles;
    out["messages"] = report.messages;
    out["ticksPerSecond"] = report.ticksPerSecond;
    out["recording"] = {{"created", orNull(isoDate(report.createdDate))},
                        {"modified", orNull(isoDate(report.modifiedDate))}};
    out["frames"] = scanned ? json(report.frameCount) : json(nullptr);
    out["dyno"] = report.kind == ReportKind::dyno ? dynoJson(report) : json(nullptr);
    out["acceleration"] = report.kind == ReportKind::acceleration ? accelerationJson(report) : json(nullptr);
    out["scan"] = scanned && report.scan ? scanJson(*report.scan) : json(nullptr);
    return out;
}

std::string reportJsonText(const Report& report)
{
    return documentText(reportJson(report));
}

json refusalJson(const std::string& source, const std::string& message)
{
    return {{"schemaVersion", kReportSchemaVersion}, {"source", source}, {"error", {{"message", message}}}};
}

std::string refusalJsonText(const std::string& source, const std::string& message)
{
    return documentText(refusalJson(source, message));
}

} // namespace quillon::analysis
