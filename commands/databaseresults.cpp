#include "commands/databaseresults.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillon {

namespace {

using nlohmann::json;

// Where a column's value comes from, relative to the row's JSON object: a JSON pointer
// ("/peakPower/engineKw"); "#key", the name of the member that is the row; "#index", the row's
// number from 1 among the rows of its list; "#source", the label of the rows' source; "^"
// and a pointer from the report's root in which "{key}" stands for the row's member name; for
// rows in a list within each element of another, "@" and a pointer into that element and
// "#parent", the element's number from 1.
struct ResultColumn {
    std::string_view name;
    std::string_view type;
    std::string_view from;
};

// Where a table's rows are: one object, every element of a list, or every member of an
// object (each a row named by its key). A list with an inner pointer holds the rows' lists:
// the rows are the elements of the inner list of each of its elements, in order.
struct RowSource {
    enum class Shape { object, list, members };
    std::string_view pointer;
    Shape shape;
    std::string_view label = {};
    std::string_view inner = {};
};

struct ResultTable {
    std::string_view name;
    std::vector<RowSource> sources;
    std::vector<ResultColumn> columns;
    std::string_view primaryKey; // the columns after recording_id; empty: none
};

using Shape = RowSource::Shape;

const std::vector<ResultTable>& resultTables()
{
    static const std::vector<ResultTable> tables = {
        {"dyno_results",
         {{"/dyno", Shape::object}},
         {{"problem", "TEXT", "/problem"},
          {"pull_start_seconds", "REAL", "/pull/clockSeconds/start"},
          {"pull_end_seconds", "REAL", "/pull/clockSeconds/end"},
          {"pull_seconds", "REAL", "/pull/seconds"},
          {"start_rpm", "REAL", "/pull/startRpm"},
          {"end_rpm", "REAL", "/pull/endRpm"},
          {"rpm_per_second", "REAL", "/pull/rpmPerSecond"},
          {"peak_engine_kw", "REAL", "/peakPower/engineKw"},
          {"peak_wheel_kw", "REAL", "/peakPower/wheelKw"},
          {"peak_power_rpm", "REAL", "/peakPower/rpm"},
          {"peak_power_at_end_of_pull", "INTEGER", "/peakPower/atEndOfPull"},
          {"peak_engine_kw_uncertainty", "REAL", "/uncertainty/peakPower/engineKw"},
          {"peak_power_rpm_uncertainty", "REAL", "/uncertainty/peakPower/rpm"},
          {"peak_engine_nm", "REAL", "/peakTorque/engineNm"},
          {"peak_wheel_nm", "REAL", "/peakTorque/wheelNm"},
          {"peak_torque_rpm", "REAL", "/peakTorque/rpm"},
          {"peak_torque_at_end_of_pull", "INTEGER", "/peakTorque/atEndOfPull"},
          {"peak_engine_nm_uncertainty", "REAL", "/uncertainty/peakTorque/engineNm"},
          {"peak_torque_rpm_uncertainty", "REAL", "/uncertainty/peakTorque/rpm"},
          {"smoothing_method", "TEXT", "/smoothing/method"},
          {"smoothed_seconds", "REAL", "/smoothing/seconds"},
          {"air_density_kg_m3", "REAL", "/airDensityKgM3"},
          {"correction_factor", "REAL", "/correctionFactor"},
          {"mean_interval_seconds", "REAL", "/quality/meanIntervalSeconds"},
          {"step_rpm", "REAL", "/quality/stepRpm"},
          {"resolution_rpm", "REAL", "/quality/resolutionRpm"},
          {"noise_rpm", "REAL", "/quality/noiseRpm"},
          {"slip", "INTEGER", "/quality/slip"},
          {"slip_rpm", "REAL", "/quality/slipRpm"},
          {"warning", "TEXT", "/quality/warning"},
          {"missing", "TEXT", "/missing"},
          {"mass_kg", "REAL", "/inputs/massKg"},
          {"tyre_size", "TEXT", "/inputs/tyreSize"},
          {"tyre_diameter_mm", "REAL", "/inputs/tyreDiameterMm"},
          {"gear_ratio", "REAL", "/inputs/gearRatio"},
          {"final_drive", "REAL", "/inputs/finalDrive"},
          {"drag_area_m2", "REAL", "/inputs/dragAreaM2"},
          {"rolling_resistance", "REAL", "/inputs/rollingResistance"},
          {"rotating_mass_kg", "REAL", "/inputs/rotatingMassKg"},
          {"drivetrain_loss_percent", "REAL", "/inputs/drivetrainLossPercent"},
          {"correction", "TEXT", "/inputs/correction"},
          {"air_temperature_c", "REAL", "/inputs/airTemperatureC"},
          {"air_pressure_hpa", "REAL", "/inputs/airPressureHpa"},
          {"humidity_percent", "REAL", "/inputs/humidityPercent"},
          {"smoothing_seconds", "REAL", "/inputs/smoothingSeconds"},
          {"samples", "INTEGER", "/samples"}},
         ""},
        {"dyno_curve",
         {{"/dyno/curve", Shape::list}},
         {{"point", "INTEGER NOT NULL", "#index"},
          {"rpm", "REAL", "/rpm"},
          {"engine_kw", "REAL", "/engineKw"},
          {"engine_nm", "REAL", "/engineNm"},
          {"wheel_kw", "REAL", "/wheelKw"},
          {"wheel_nm", "REAL", "/wheelNm"}},
         "point"},
        {"timeslips",
         {{"/acceleration", Shape::object}},
         {{"problem", "TEXT", "/problem"},
          {"start", "TEXT", "/start"},
          {"start_clock_seconds", "REAL", "/clockSeconds/start"},
          {"top_speed_kmh", "REAL", "/topSpeedKmh"},
          {"top_speed_reason", "TEXT", "/topSpeedReason"},
          {"rollout", "INTEGER", "/rollout"},
          {"rollout_seconds", "REAL", "/rolloutSeconds"},
          {"sample_interval_seconds", "REAL", "/sampleIntervalSeconds"},
          {"samples", "INTEGER", "/samples"}},
         ""},
        {"timeslip_figures",
         {{"/acceleration/intervals", Shape::members, "interval"},
          {"/acceleration/distances", Shape::members, "distance"}},
         {{"figure", "TEXT NOT NULL", "#key"},
          {"kind", "TEXT NOT NULL", "#source"},
          {"seconds", "REAL", "/seconds"},
          {"kmh", "REAL", "/kmh"},
          {"kmh_at_mark", "REAL", "/kmhAtMark"},
          {"uncertainty_seconds", "REAL", "^/acceleration/uncertainty/{key}/seconds"},
          {"uncertainty_kmh", "REAL", "^/acceleration/uncertainty/{key}/kmh"},
          {"reason", "TEXT", "^/acceleration/reasons/{key}"}},
         "figure"},
        {"scans",
         {{"/scan", Shape::object}},
         {{"vin", "TEXT", "/vin/text"},
          {"vin_ecu", "TEXT", "/vin/ecu"},
          {"vin_complete", "INTEGER", "/vin/complete"},
          {"vin_well_formed", "INTEGER", "/vin/wellFormed"},
          {"vin_check_digit", "TEXT", "/vin/checkDigit"},
          {"model_years", "TEXT", "/vin/modelYears"},
          {"region", "TEXT", "/vin/region"},
          {"mil", "INTEGER", "/mil"},
          {"stored_code_count", "INTEGER", "/storedCodeCount"},
          {"ignition", "TEXT", "/ignition"},
          {"values_numbered", "INTEGER", "/valuesNumbered"},
          {"frames", "INTEGER", "^/frames"}},
         ""},
        {"control_units",
         {{"/scan/ecus", Shape::list}},
         {{"ecu", "TEXT NOT NULL", "/ecu"}, {"name", "TEXT", "/name"}},
         ""},
        {"vins",
         {{"/scan/vins", Shape::list}},
         {{"ecu", "TEXT", "/ecu"},
          {"vin", "TEXT", "/text"},
          {"complete", "INTEGER", "/complete"},
          {"well_formed", "INTEGER", "/wellFormed"},
          {"check_digit", "TEXT", "/checkDigit"},
          {"model_years", "TEXT", "/modelYears"},
          {"region", "TEXT", "/region"}},
         ""},
        {"calibrations",
         {{"/scan/calibrations", Shape::list}},
         {{"ecu", "TEXT", "/ecu"}, {"calibration_id", "TEXT", "/id"}, {"cvn", "TEXT", "/cvn"}},
         ""},
        {"unit_statuses",
         {{"/scan/statuses", Shape::list}},
         {{"ecu", "TEXT", "/ecu"},
          {"mil", "INTEGER", "/mil"},
          {"stored_code_count", "INTEGER", "/storedCodeCount"},
          {"ignition", "TEXT", "/ignition"}},
         ""},
        {"unit_readiness",
         {{"/scan/statuses", Shape::list, {}, "/readiness"}},
         {{"ecu", "TEXT", "@/ecu"},
          {"monitor", "TEXT NOT NULL", "/monitor"},
          {"continuous", "INTEGER", "/continuous"},
          {"supported", "INTEGER", "/supported"},
          {"complete", "INTEGER", "/complete"}},
         ""},
        {"trouble_codes",
         {{"/scan/troubleCodes/stored", Shape::list},
          {"/scan/troubleCodes/pending", Shape::list},
          {"/scan/troubleCodes/other", Shape::list}},
         {{"code", "TEXT NOT NULL", "/code"},
          {"ecu", "TEXT", "/ecu"},
          {"kind", "TEXT NOT NULL", "/kind"},
          {"seen", "INTEGER", "/seen"},
          {"code_info", "INTEGER", "/codeInfo"},
          {"description", "TEXT", "/description"},
          {"system", "TEXT", "/system"},
          {"origin", "TEXT", "/origin"},
          {"code_group", "TEXT", "/group"},
          {"meaning", "TEXT", "/meaning"}},
         ""},
        {"code_clears",
         {{"/scan/clears", Shape::list}},
         {{"ecu", "TEXT", "/ecu"}, {"service", "INTEGER", "/service"}, {"count", "INTEGER", "/count"}},
         ""},
        {"readiness",
         {{"/scan/readiness", Shape::list}},
         {{"monitor", "TEXT NOT NULL", "/monitor"},
          {"continuous", "INTEGER", "/continuous"},
          {"supported", "INTEGER", "/supported"},
          {"complete", "INTEGER", "/complete"}},
         "monitor"},
        {"freeze_frames",
         {{"/scan/freezeFrames", Shape::list}},
         {{"frame_number", "INTEGER NOT NULL", "#index"},
          {"ecu", "TEXT", "/ecu"},
          {"frame", "INTEGER", "/frame"},
          {"code", "TEXT", "/code"}},
         "frame_number"},
        {"freeze_frame_values",
         {{"/scan/freezeFrames", Shape::list, {}, "/values"}},
         {{"frame_number", "INTEGER NOT NULL", "#parent"},
          {"ecu", "TEXT", "@/ecu"},
          {"frame", "INTEGER", "@/frame"},
          {"pid", "INTEGER", "/pid"},
          {"name", "TEXT", "/name"},
          {"text", "TEXT", "/text"},
          {"value", "REAL", "/value"},
          {"unit", "TEXT", "/unit"},
          {"english_value", "REAL", "/english/value"},
          {"english_unit", "TEXT", "/english/unit"}},
         ""},
        {"test_results",
         {{"/scan/testResults", Shape::list}},
         {{"ecu", "TEXT", "/ecu"},
          {"mid", "INTEGER", "/mid"},
          {"tid", "INTEGER", "/tid"},
          {"monitor", "TEXT", "/monitor"},
          {"test", "TEXT", "/test"},
          {"unit_scaling", "INTEGER", "/unitScaling"},
          {"value", "REAL", "/value"},
          {"min", "REAL", "/min"},
          {"max", "REAL", "/max"},
          {"unit", "TEXT", "/unit"},
          {"english_value", "REAL", "/english/value"},
          {"english_min", "REAL", "/english/min"},
          {"english_max", "REAL", "/english/max"},
          {"english_unit", "TEXT", "/english/unit"},
          {"result", "TEXT", "/result"}},
         ""},
        {"oxygen_sensor_tests",
         {{"/scan/oxygenSensorTests", Shape::list}},
         {{"ecu", "TEXT", "/ecu"},
          {"tid", "INTEGER", "/tid"},
          {"sensor", "INTEGER", "/sensor"},
          {"test", "TEXT", "/test"},
          {"support", "INTEGER", "/support"},
          {"support_bytes", "TEXT", "/supportBytes"},
          {"value", "REAL", "/value"},
          {"min", "REAL", "/min"},
          {"max", "REAL", "/max"},
          {"unit", "TEXT", "/unit"}},
         ""},
        {"control_answers",
         {{"/scan/controlAnswers", Shape::list}},
         {{"ecu", "TEXT", "/ecu"}, {"tid", "INTEGER", "/tid"}, {"negative", "INTEGER", "/negative"},
          {"data", "TEXT", "/data"}},
         ""},
        {"negative_responses",
         {{"/scan/negativeResponses", Shape::list}},
         {{"ecu", "TEXT", "/ecu"}, {"service", "INTEGER", "/service"}, {"code", "INTEGER", "/code"},
          {"count", "INTEGER", "/count"}},
         ""},
        {"interface_errors",
         {{"/scan/interfaceErrors", Shape::list}},
         {{"number", "INTEGER", "/number"}, {"count", "INTEGER", "/count"}},
         ""},
        {"questions",
         {{"/scan/questions", Shape::list}},
         {{"mode", "INTEGER", "/mode"},
          {"pid", "INTEGER", "/pid"},
          {"asked", "INTEGER", "/asked"},
          {"answered", "INTEGER", "/answered"},
          {"refused", "INTEGER", "/refused"}},
         ""},
        {"pid_statistics",
         {{"/scan/pids", Shape::list}},
         {{"pid", "INTEGER NOT NULL", "/pid"},
          {"ecu", "TEXT NOT NULL", "/ecu"},
          {"name", "TEXT", "/name"},
          {"unit", "TEXT", "/unit"},
          {"count", "INTEGER", "/count"},
          {"min", "REAL", "/min"},
          {"max", "REAL", "/max"},
          {"mean", "REAL", "/mean"},
          {"first", "REAL", "/first"},
          {"last", "REAL", "/last"},
          {"first_text", "TEXT", "/firstText"},
          {"last_text", "TEXT", "/lastText"},
          {"english_unit", "TEXT", "/english/unit"},
          {"english_min", "REAL", "/english/min"},
          {"english_max", "REAL", "/english/max"},
          {"english_mean", "REAL", "/english/mean"},
          {"english_first", "REAL", "/english/first"},
          {"english_last", "REAL", "/english/last"}},
         "pid, ecu"},
    };
    return tables;
}

// One line per recording with its headline figures.
constexpr std::string_view kOverview = R"sql(
CREATE VIEW overview AS
    SELECT r.id AS recording_id, r.file_name, r.path, r.kind, r.created, r.title1, r.title2, r.title3,
           d.peak_engine_kw, d.peak_power_rpm, d.peak_engine_nm, d.peak_torque_rpm,
           (SELECT seconds FROM timeslip_figures f WHERE f.recording_id = r.id AND f.figure = '0-100 km/h')
               AS zero_to_100_kmh_seconds,
           (SELECT seconds FROM timeslip_figures f WHERE f.recording_id = r.id AND f.figure = '1/4 mile')
               AS quarter_mile_seconds,
           s.mil,
           CASE WHEN s.recording_id IS NULL THEN NULL
                ELSE (SELECT count(*) FROM trouble_codes c WHERE c.recording_id = r.id AND c.kind = 'stored')
           END AS stored_codes,
           s.vin
    FROM recordings r
    LEFT JOIN dyno_results d ON d.recording_id = r.id
    LEFT JOIN scans s ON s.recording_id = r.id;
)sql";

const json* find(const json& from, std::string_view pointer)
{
    try {
        const json::json_pointer at{std::string(pointer)};
        return from.contains(at) ? &from.at(at) : nullptr;
    } catch (const json::exception&) {
        return nullptr;
    }
}

std::string joined(const json& list)
{
    std::string text;
    for (const json& item : list) {
        if (!text.empty())
            text += ", ";
        text += item.is_string() ? item.get<std::string>() : item.dump();
    }
    return text;
}

void bindJson(SqliteStatement& insert, int index, const json* value)
{
    if (value == nullptr || value->is_null() || value->is_object()) {
        insert.bindNull(index);
    } else if (value->is_boolean()) {
        insert.bind(index, std::int64_t{value->get<bool>() ? 1 : 0});
    } else if (value->is_number_integer()) {
        insert.bind(index, value->get<std::int64_t>());
    } else if (value->is_number()) {
        insert.bind(index, value->get<double>());
    } else if (value->is_string()) {
        insert.bindText(index, value->get_ref<const std::string&>());
    } else {
        insert.bindText(index, joined(*value));
    }
}

// One row of a table: the object it is made from, its member name or its number, its source,
// and for a row of an inner list the element that holds the list, with its number.
struct Row {
    const json& object;
    std::string key;
    std::int64_t index = 0;
    std::string_view label;
    const json* parent = nullptr;
    std::int64_t parentIndex = 0;
};

void insertRow(SqliteStatement& insert, const ResultTable& table, std::int64_t recordingId,
               const json& report, const Row& row)
{
    insert.bind(1, recordingId);
    int index = 2;
    for (const ResultColumn& column : table.columns) {
        const std::string_view from = column.from;
        if (from == "#key") {
            insert.bindText(index, row.key);
        } else if (from == "#index") {
            insert.bind(index, row.index);
        } else if (from == "#source") {
            insert.bindText(index, row.label);
        } else if (from == "#parent") {
            insert.bind(index, row.parentIndex);
        } else if (from.starts_with('@')) {
            bindJson(insert, index, row.parent != nullptr ? find(*row.parent, from.substr(1)) : nullptr);
        } else if (from.starts_with('^')) {
            std::string pointer(from.substr(1));
            if (const std::size_t at = pointer.find("{key}"); at != std::string::npos) {
                // A key is a pointer's token: '~' and '/' are escaped.
                std::string token;
                for (const char c : row.key)
                    token += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
                pointer.replace(at, 5, token);
            }
            bindJson(insert, index, find(report, pointer));
        } else {
            bindJson(insert, index, find(row.object, from));
        }
        ++index;
    }
    insert.run();
}

} // namespace

std::string resultTablesSchema()
{
    std::string sql;
    for (const ResultTable& table : resultTables()) {
        sql += "CREATE TABLE " + std::string(table.name) + " (\n";
        sql += "    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE";
        for (const ResultColumn& column : table.columns)
            sql += ",\n    " + std::string(column.name) + " " + std::string(column.type);
        if (table.primaryKey.empty() && table.sources.front().shape == Shape::object)
            sql += ",\n    PRIMARY KEY (recording_id)";
        else if (!table.primaryKey.empty())
            sql += ",\n    PRIMARY KEY (recording_id, " + std::string(table.primaryKey) + ")";
        sql += "\n);\n";
        if (table.primaryKey.empty() && table.sources.front().shape != Shape::object)
            sql += "CREATE INDEX " + std::string(table.name) + "_recording ON " + std::string(table.name) +
                   " (recording_id);\n";
        sql += "CREATE VIEW " + std::string(table.name) +
               "_with_recording AS\n    SELECT r.file_name, r.kind, r.created, r.title1, t.* FROM " +
               std::string(table.name) + " t JOIN recordings r ON r.id = t.recording_id;\n";
    }
    sql += kOverview;
    return sql;
}

void insertResults(SqliteDatabase& database, std::int64_t recordingId, const json& report)
{
    for (const ResultTable& table : resultTables()) {
        std::string sql = "INSERT INTO " + std::string(table.name) + " VALUES (?1";
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            sql += ", ?" + std::to_string(i + 2);
        sql += ")";
        std::optional<SqliteStatement> insert;
        for (const RowSource& source : table.sources) {
            const json* rows = find(report, source.pointer);
            if (rows == nullptr || rows->is_null())
                continue;
            if (!insert)
                insert.emplace(database.handle(), sql);
            switch (source.shape) {
            case Shape::object:
                insertRow(*insert, table, recordingId, report, {*rows, {}, 1, source.label});
                break;
            case Shape::list: {
                std::int64_t index = 0;
                std::int64_t outer = 0;
                for (const json& item : *rows) {
                    ++outer;
                    if (source.inner.empty()) {
                        insertRow(*insert, table, recordingId, report, {item, {}, ++index, source.label});
                        continue;
                    }
                    const json* inner = find(item, source.inner);
                    if (inner == nullptr || !inner->is_array())
                        continue;
                    for (const json& element : *inner)
                        insertRow(*insert, table, recordingId, report,
                                  {element, {}, ++index, source.label, &item, outer});
                }
                break;
            }
            case Shape::members: {
                std::int64_t index = 0;
                for (const auto& [key, item] : rows->items())
                    insertRow(*insert, table, recordingId, report, {item, key, ++index, source.label});
                break;
            }
            }
        }
    }
}

} // namespace quillon
