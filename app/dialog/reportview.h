#pragma once

#include <QString>

#include "report/comparison.h"
#include "report/report.h"

class QWidget;

namespace quillon {

// The heading of a kind of report: "Dyno run", "Acceleration run", "Live-data log",
// "Communication log".
QString reportKindHeading(analysis::ReportKind kind);

// The report as widgets, for the report window to scroll through: its kind, source and titles,
// the messages of the reading, the figures and tables of its kind (peaks of a dyno run, the
// timeslip of an acceleration run, identity, lamp, codes, readiness and PIDs of a log) and its
// charts, each drawn by Qt SVG from the same SVG text that the HTML report holds. Every text is
// shown as written (no markup) and can be selected for copying.
QWidget* createReportView(const analysis::Report& report, QWidget* parent = nullptr);

// "Comparison of 2 dyno runs".
QString comparisonHeading(const analysis::Comparison& comparison);

// A comparison as widgets: the recordings compared, the charts of the comparison (drawn from the
// SVG of its HTML page) and its findings as the text report gives them, in a fixed-width font so
// that the figures of the recordings stand under each other, in the label named
// kComparisonFindingsName.
QWidget* createComparisonView(const analysis::Comparison& comparison, QWidget* parent = nullptr);
inline constexpr const char* kComparisonFindingsName = "comparisonFindings";

} // namespace quillon
