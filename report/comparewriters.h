#pragma once

// The writers of a comparison: its charts, one HTML page, the JSON for scripts and a few lines
// of text. They read the comparison only; every difference is against the first recording.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/comparison.h"
#include "report/reportcharts.h"

namespace quillon::analysis {

// The version of the comparison's keys (docs/compare.schema.json describes this version).
inline constexpr int kCompareSchemaVersion = 1;

// The colour of recording i in every chart and table of a comparison.
ChartColour comparedColour(std::size_t i);

// The charts of a comparison: for dyno pulls the power (solid) and torque (dashed) of every pull
// over engine speed on one pair of axes; for acceleration runs the speed of every run over the
// time from its start. Scans have none.
std::vector<ReportChart> comparisonCharts(const Comparison& comparison);

// One self-contained page, readable from phone width up, like the report of one recording.
std::string comparisonHtml(const Comparison& comparison);

// Every key present in every comparison: schemaVersion, type ("comparison"), kind, recordings
// and one section per kind (dyno, acceleration, scan), those of the other kinds null.
nlohmann::json comparisonJson(const Comparison& comparison);
std::string comparisonJsonText(const Comparison& comparison);

// The findings in a few lines for a terminal: a line naming each recording, then the findings.
std::string comparisonText(const Comparison& comparison);
// The findings of the text alone, without the lines that name the recordings.
std::string comparisonFindingsText(const Comparison& comparison);

} // namespace quillon::analysis
