#pragma once

// The report of one recording: what quillon-report writes (HTML, JSON, text) and the dialog's
// report window shows. It is built once from the recording and every output reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/runs/acceleration.h"
#include "analysis/runs/dyno.h"
#include "analysis/runs/sample.h"
#include "analysis/scan/scanreport.h"
#include "analysis/runs/runsetup.h"
#include "files/messagesink.h"
#include "recording/recording.h"

namespace quillon::analysis {

enum class ReportKind { dyno, acceleration, liveData, communicationLog };

// The ways a kind of recording is named:
//   key      "dyno", "acceleration", "live-data", "communication-log" (JSON, the database, classes)
//   heading  "Dyno run", "Acceleration run", "Live-data log", "Communication log"
//   sentence "a dyno run", "an acceleration run", "a live-data log", "a communication log"
//   plural   "dyno runs", "acceleration runs", "scans" (what a comparison of them compares)
enum class KindWording { key, heading, sentence, plural };
std::string_view reportKindName(ReportKind kind, KindWording wording = KindWording::key);

// The kind of report of a recording type, or nothing for a type that has none.
std::optional<ReportKind> reportKindOf(std::uint32_t type);

// The calendar year of the system clock, in UTC.
int clockYear();

// What the user asked for beyond the recording.
struct ReportInputs {
    RunSetup setup;       // the vehicle, the air and the smoothing of a dyno pull
    bool rollout = false; // subtract the first foot from an acceleration run's times
    // The year the model-year codes of a VIN are read against: the clock's, unless a caller (a
    // test) sets its own.
    int currentYear = clockYear();
};

struct Report {
    ReportKind kind = ReportKind::dyno;
    std::string source;              // the path as given
    std::vector<std::string> titles; // UTF-8: five for runs and live data, one for a log
    std::vector<std::string> messages; // everything the reading showed, in order
    // The header's dates: seconds since 1904 on the handheld's clock, 0 where never set.
    std::uint32_t createdDate = 0;
    std::uint32_t modifiedDate = 0;
    std::uint32_t ticksPerSecond = 0;
    bool timesKnown = false;         // a rate from 1 to 1000 ticks per second
    ReportInputs inputs;

    // Runs: the samples in the recording's order, in seconds (when timesKnown) and rpm or km/h.
    Samples samples;
    std::optional<DynoResult> dyno;
    std::optional<AccelerationResult> acceleration;

    // Live-data and communication logs.
    std::size_t frameCount = 0; // frames decoded (live data) or records read (logs)
    std::optional<ScanReport> scan;
};

// The first title of a recording that is not empty, or an empty text when none is.
std::string firstTitle(const std::vector<std::string>& titles);
// The titles that are not empty, with separator between them; an empty text when none is.
std::string joinedTitles(const std::vector<std::string>& titles, std::string_view separator);

// Reads the recording (whose header has passed the checks) and builds its report. What the
// reading meets is shown through sink, as the export shows it, and kept in the report.
Report buildReport(Recording& recording, ReportKind kind, const ReportInputs& inputs, MessageSink& sink);

} // namespace quillon::analysis
