#pragma once

// The index of a garage of recordings: one line for each, newest first, with its date, kind,
// titles and headline figures and the way to its report; a recording that could not be read is
// listed with its message. quillon-report --index writes it as HTML, JSON or text beside the
// reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report.h"

namespace quillon::analysis {

// The version of the index's keys (docs/index.schema.json describes it).
inline constexpr int kIndexSchemaVersion = 1;

struct IndexEntry {
    std::string source; // the recording's path as given
    std::optional<std::string>
        report; // the report's path from the index's folder; nothing when none was written
    std::vector<std::string> messages; // what its reading or its report said
    bool read = false;                 // a report was built: kind, dates, titles and figures hold

    ReportKind kind = ReportKind::dyno;
    std::uint32_t createdDate = 0; // the header's, seconds since 1904; 0 where never set
    std::vector<std::string> titles;

    std::optional<double> peakPowerKw; // engine power and the rpm of its peak
    std::optional<double> peakPowerRpm;
    std::optional<double> peakTorqueNm;
    std::optional<double> peakTorqueRpm;
    std::optional<double> zeroTo100Seconds;
    std::optional<double> quarterMileSeconds;
    std::optional<double> quarterMileKmh;
    std::optional<bool> mil;
    std::optional<int> codes; // stored trouble codes
    std::optional<std::string> vin;
    // Why a run has no headline figures: no pull found, inputs the power needs, a run too short
    // to time.
    std::optional<std::string> note;
};

// The headline figures of a report.
IndexEntry indexEntry(const Report& report);

// The entries newest first (by the header's creation date); those without a date, and those
// that could not be read, follow in the order given.
void sortNewestFirst(std::vector<IndexEntry>& entries);

// The index as one self-contained page (inline CSS, no script, nothing fetched), readable from
// phone width up; each recording's line links to its report.
std::string indexHtml(const std::vector<IndexEntry>& entries);
// For scripts: schemaVersion and recordings [{source, report, read, messages, kind, created,
// titles, peakPower {engineKw, rpm}, peakTorque {engineNm, rpm}, zeroTo100KmhSeconds,
// quarterMile {seconds, kmh}, mil, storedCodeCount, vin, note}], every key present, null where not
// recorded or not computed.
nlohmann::json indexJson(const std::vector<IndexEntry>& entries);
std::string indexJsonText(const std::vector<IndexEntry>& entries);
// A line for each recording, for a terminal.
std::string indexText(const std::vector<IndexEntry>& entries);

} // namespace quillon::analysis
