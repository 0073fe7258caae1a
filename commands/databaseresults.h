#pragma once

// The report's results in the database: the dyno curve and peaks, the timeslip, and everything
// a scan found (control units, VINs, calibrations, lamp and status of each unit, trouble codes,
// clears, readiness, freeze frames, test results, oxygen-sensor tests, control answers,
// refusals, interface errors, the questions asked, PID statistics). They are taken
// from the report's JSON, so that the database and a JSON report of the same recording say
// the same numbers; one table of columns, each with the key it comes from, makes both the
// tables and their rows.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "formats/sqlitedb.h"

namespace quillon {

// The CREATE statements of the result tables and of their views.
std::string resultTablesSchema();

// Inserts the results of one recording's report (the JSON of reportJson).
void insertResults(SqliteDatabase& database, std::int64_t recordingId, const nlohmann::json& report);

} // namespace quillon
