#include "report/scanjson.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/scan/scantext.h"
#include "analysis/scan/testresults.h"
#include "report/jsonvalue.h"

namespace quillon::analysis {

namespace {

using nlohmann::json;

// A list of items through one conversion; null when the log holds none.
template <typename Item, typename Convert>
json listOrNull(const std::vector<Item>& items, Convert convert)
{
    if (items.empty())
        return nullptr;
    json list = json::array();
    for (const Item& item : items)
        list.push_back(convert(item));
    return list;
}

// A section that can be answered with nothing: null when not recorded, else a list.
template <typename Item, typename Convert>
json sectionJson(const std::optional<std::vector<Item>>& section, Convert convert)
{
    if (!section)
        return nullptr;
    json list = json::array();
    for (const Item& item : *section)
        list.push_back(convert(item));
    return list;
}

json vinJson(const VehicleVin& vin)
{
    return {
        {"ecu", vin.ecu},
        {"text", vin.text},
        {"complete", vin.complete},
        {"wellFormed", vin.wellFormed},
        {"checkDigit", vin.checkDigit ? json(vinCheckDigitName(*vin.checkDigit)) : json(nullptr)},
        {"modelYears", vin.modelYears},
        {"region", orNull(vin.region)},
    };
}

json calibrationJson(const Calibration& calibration)
{
    return {
        {"ecu", calibration.ecu},
        {"id", orNull(calibration.id)},
        {"cvn", calibration.cvn ? json(hexDigits(*calibration.cvn, 8)) : json(nullptr)},
    };
}

json readinessJson(const ReadinessMonitor& monitor)
{
    return {
        {"monitor", std::string(monitor.name)},
        {"continuous", monitor.continuous},
        {"supported", monitor.supported},
        {"complete", orNull(monitor.complete)},
    };
}

json statusJson(const EcuStatus& status)
{
    return {
        {"ecu", status.ecu},
        {"mil", status.status.milOn},
        {"storedCodeCount", status.status.storedCodeCount},
        {"ignition", std::string(ignitionName(status.status.ignition))},
        {"readiness", listOrNull(status.status.monitors, readinessJson)},
    };
}

// The ignition that every unit with a status reports; null when none does or they differ.
json ignitionJson(const std::vector<EcuStatus>& statuses)
{
    if (statuses.empty())
        return nullptr;
    const Ignition first = statuses.front().status.ignition;
    for (const EcuStatus& status : statuses)
        if (status.status.ignition != first)
            return nullptr;
    return std::string(ignitionName(first));
}

json codeJson(const TroubleCode& code)
{
    json entry = {
        {"code", code.code},
        {"ecu", code.ecu},
        {"kind", std::string(dtcKindName(code.kind))},
        {"seen", code.seen},
        {"codeInfo", orNull(code.codeInfo)},
    };
    if (code.info) {
        entry["description"] = code.info->description;
        entry["system"] = std::string(systemName(code.info->system));
        entry["origin"] = std::string(originName(code.info->origin));
        entry["group"] = code.info->group;
        entry["meaning"] = code.info->meaning.empty() ? json(nullptr) : json(code.info->meaning);
    } else {
        entry["description"] = "not a trouble code";
        entry["system"] = nullptr;
        entry["origin"] = nullptr;
        entry["group"] = nullptr;
        entry["meaning"] = nullptr;
    }
    return entry;
}

// A value of the decoder as the tables write it: thousandths rounded to decimals, half away
// from zero. Exact for every value the decoder gives, which are whole thousandths.
double shownValue(double value, std::uint8_t decimals)
{
    if (decimals >= 3 || !std::isfinite(value))
        return value;
    std::int64_t step = 1;
    for (std::uint8_t i = decimals; i < 3; ++i)
        step *= 10;
    const std::int64_t thousandths = std::llround(value * 1000.0);
    std::int64_t steps = thousandths / step;
    const std::int64_t rest = thousandths % step;
    if (2 * (rest < 0 ? -rest : rest) >= step)
        steps += thousandths >= 0 ? 1 : -1;
    return static_cast<double>(steps * step) / 1000.0;
}

json readingJson(const PidReading& reading)
{
    json english = nullptr;
    if (reading.english)
        english = {{"value", *reading.english}, {"unit", reading.englishUnit}};
    return {
        {"pid", reading.pid},
        {"name", reading.name},
        {"text", reading.text},
        {"value", orNull(reading.metric)},
        {"unit", reading.metricUnit},
        {"english", english},
    };
}

json freezeFrameJson(const FreezeFrame& frame)
{
    return {
        {"ecu", frame.ecu},
        {"frame", orNull(frame.frame)},
        {"code", orNull(frame.code)},
        {"values", listOrNull(frame.values, readingJson)},
    };
}

json testJson(const MonitorTest& test)
{
    json english = nullptr;
    if (!test.englishValue.empty())
        english = {{"value", orNull(resultNumber(test.englishValue))},
                   {"min", orNull(resultNumber(test.englishMin))},
                   {"max", orNull(resultNumber(test.englishMax))},
                   {"unit", test.englishUnit}};
    return {
        {"ecu", test.ecu},
        {"mid", test.mid},
        {"tid", test.tid},
        {"monitor", test.monitor},
        {"test", test.test},
        {"unitScaling", test.unitScaling},
        {"value", orNull(test.value)},
        {"min", orNull(test.min)},
        {"max", orNull(test.max)},
        {"unit", test.unit},
        {"english", english},
        {"result", std::string(verdictName(test.verdict))},
    };
}

// A support answer holds four bytes, not a result: they stand under supportBytes and the
// numbers are null.
json oxygenSensorJson(const OxygenSensorTest& test)
{
    const auto number = [&](const std::string& text) {
        return test.support ? json(nullptr) : orNull(resultNumber(text));
    };
    return {
        {"ecu", test.ecu},
        {"tid", test.tid},
        {"sensor", test.sensor},
        {"test", test.test},
        {"support", test.support},
        {"supportBytes", test.support ? json(test.value) : json(nullptr)},
        {"value", number(test.value)},
        {"min", number(test.min)},
        {"max", number(test.max)},
        {"unit", test.support ? json(nullptr) : json(test.unit)},
    };
}

json controlJson(const ControlAnswer& answer)
{
    return {{"ecu", answer.ecu},
            {"tid", answer.tid},
            {"negative", answer.negative},
            {"data", hexBytes(answer.data.data(), answer.data.size())}};
}

// The five figures of a PID's values, under their keys; null each when the PID has no numbers.
// The values that the tables show are rounded as they show them; the mean is no table's value
// and stays as computed.
struct StatField {
    const char* key;
    double ValueStats::*field;
    bool shown;
};
constexpr StatField kStatFields[] = {
    {"min", &ValueStats::min, true},    {"max", &ValueStats::max, true},
    {"mean", &ValueStats::mean, false}, {"first", &ValueStats::first, true},
    {"last", &ValueStats::last, true},
};

void putStats(json& into, const std::optional<ValueStats>& stats, std::uint8_t decimals)
{
    for (const StatField& stat : kStatFields) {
        if (!stats) {
            into[stat.key] = nullptr;
            continue;
        }
        const double value = (*stats).*stat.field;
        into[stat.key] = stat.shown ? shownValue(value, decimals) : value;
    }
}

json pidJson(const PidStats& stats)
{
    json entry = {
        {"pid", stats.pid},
        {"ecu", stats.ecu},
        {"name", stats.name},
        {"unit", stats.metricUnit},
        {"count", stats.count},
        {"firstText", stats.firstText},
        {"lastText", stats.lastText},
    };
    putStats(entry, stats.metric, stats.metricDecimals);
    if (stats.english) {
        json english = {{"unit", stats.englishUnit}};
        putStats(english, stats.english, stats.englishDecimals);
        entry["english"] = english;
    } else {
        entry["english"] = nullptr;
    }
    return entry;
}

} // namespace

json scanJson(const ScanReport& report)
{
    json scan;
    scan["ecus"] = listOrNull(report.ecus, [](const EcuEntry& ecu) {
        return json{{"ecu", ecu.ecu}, {"name", orNull(ecu.name)}};
    });
    scan["vin"] = report.vins.empty() ? json(nullptr) : vinJson(report.vins.front());
    scan["vins"] = listOrNull(report.vins, vinJson);
    scan["calibrations"] = listOrNull(report.calibrations, calibrationJson);

    scan["mil"] = orNull(report.mil);
    scan["storedCodeCount"] = orNull(report.storedCodeCount);
    scan["ignition"] = ignitionJson(report.statuses);
    scan["readiness"] = listOrNull(report.readiness, readinessJson);
    scan["statuses"] = listOrNull(report.statuses, statusJson);

    scan["troubleCodes"] = {
        {"stored", sectionJson(report.storedCodes, codeJson)},
        {"pending", sectionJson(report.pendingCodes, codeJson)},
        {"other", listOrNull(report.otherCodes, codeJson)},
    };
    scan["clears"] = listOrNull(report.clears, [](const CodeClear& clear) {
        return json{{"ecu", clear.ecu}, {"service", clear.service}, {"count", clear.count}};
    });

    scan["freezeFrames"] = listOrNull(report.freezeFrames, freezeFrameJson);
    scan["testResults"] = sectionJson(report.testResults, testJson);
    scan["oxygenSensorTests"] = listOrNull(report.oxygenSensorTests, oxygenSensorJson);
    scan["controlAnswers"] = listOrNull(report.controlAnswers, controlJson);
    scan["negativeResponses"] = listOrNull(report.negativeResponses, [](const NegativeResponse& refusal) {
        return json{{"ecu", refusal.ecu}, {"service", refusal.service}, {"code", refusal.code},
                    {"count", refusal.count}};
    });
    scan["interfaceErrors"] = listOrNull(report.interfaceErrors, [](const InterfaceError& error) {
        return json{{"number", error.number}, {"count", error.count}};
    });
    scan["questions"] = sectionJson(report.questions, [](const Question& question) {
        return json{{"mode", question.mode}, {"pid", orNull(question.pid)}, {"asked", question.asked},
                    {"answered", question.answered}, {"refused", question.refused}};
    });

    scan["pids"] = listOrNull(report.pids, pidJson);
    scan["valuesNumbered"] = report.valuesNumbered;
    return scan;
}

} // namespace quillon::analysis
