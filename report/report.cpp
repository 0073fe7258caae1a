/*
 * Reads a recording and builds its Report according to its kind. The common fields are set first,
 * since the builder for the kind takes its kind and inputs from the report itself. Runs yield
 * samples and, when the tick rate is usable, a dyno or acceleration analysis; live data and
 * communication logs feed their frames to a Scan that is summed up at the end. Messages pass
 * through a sink that also stores them in the report. One table links the kinds to their header
 * types and names.
 */
#include "report/report.h"

#include <chrono>
#include <span>

#include "analysis/scan/scan.h"
#include "common/util/palmtext.h"
#include "recording/comlogreader.h"
#include "recording/livedatareader.h"
#include "recording/runreader.h"

namespace quillon::analysis {

namespace {

// The kinds of recording: the type in the header, and the names in the order of KindWording,
// one for each wording (the last is plural), so that every wording indexes a name.
struct KindRow {
    ReportKind kind;
    std::uint32_t type;
    std::string_view names[static_cast<std::size_t>(KindWording::plural) + 1];
};

// Rows are found by kind or by type and not by position, so their order is free. A type without a
// row, such as 3, has no report. Both logs share the plural "scans".
constexpr KindRow kKinds[] = {
    {ReportKind::dyno, 1, {"dyno", "Dyno run", "a dyno run", "dyno runs"}},
    {ReportKind::liveData, 2, {"live-data", "Live-data log", "a live-data log", "scans"}},
    {ReportKind::acceleration, 4,
     {"acceleration", "Acceleration run", "an acceleration run", "acceleration runs"}},
    {ReportKind::communicationLog, 5,
     {"communication-log", "Communication log", "a communication log", "scans"}},
};

// Passes every message on and keeps it for the report.
class KeepingSink : public MessageSink {
public:
    KeepingSink(MessageSink& next, std::vector<std::string>& kept) : next_(next), kept_(kept) {}
    void showMessage(const std::string& text) override
    {
        // Kept before it is passed on, so the report has the message even if the next sink throws.
        kept_.push_back(text);
        next_.showMessage(text);
    }

private:
    // Both are references, so the caller's sink and the report's message list must outlive this
    // object.
    MessageSink& next_;
    std::vector<std::string>& kept_;
};

std::vector<std::string> runTitles(const RunAppInfo& appInfo)
{
    // There are five titles even when some are empty, so that each keeps its position;
    // joinedTitles and firstTitle skip the empty ones.
    return {palmToUtf8(fieldText(appInfo.text1)), palmToUtf8(fieldText(appInfo.text2)),
            palmToUtf8(fieldText(appInfo.text3)), palmToUtf8(fieldText(appInfo.text4)),
            palmToUtf8(fieldText(appInfo.text5))};
}

// Checks the tick rate: 1 to 1000 ticks per second give the samples their times.
bool checkRate(const Report& report, MessageSink& sink)
{
    // A rate of 0 is among those refused, which keeps the division in buildRun from dividing by
    // zero.
    if (const auto refusal = tickRateRefusal(report.ticksPerSecond)) {
        sink.showMessage(std::string(*refusal));
        return false;
    }
    return true;
}

// Takes dyno and acceleration runs alike, which differ in layout and analysis. Nothing is caught
// here: an exception from the reader leaves buildReport as well, and no report comes back.
void buildRun(Report& report, Recording& recording, MessageSink& sink)
{
    ReadState state;
    const RunLayout& layout = report.kind == ReportKind::dyno ? kPowerTorqueLayout : kAccelerationLayout;
    RunReader reader(recording, sink, state, layout);
    const RunAppInfo appInfo = reader.readAppInfo();
    report.titles = runTitles(appInfo);
    report.ticksPerSecond = appInfo.ticksPerSecond;
    const std::vector<RunSample> samples = reader.readSamples();
    report.timesKnown = checkRate(report, sink);
    // Without times the values are still listed, numbered as they were recorded.
    report.samples.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // At 100 ticks per second a sample at tick 250 gets 2.5 s; the cast to double keeps the
        // fraction. With the rate refused, the fourth sample gets 3, its index.
        const double seconds = report.timesKnown
                                   ? static_cast<double>(samples[i].ticks) / report.ticksPerSecond
                                   : static_cast<double>(i);
        report.samples.push_back({seconds, static_cast<double>(samples[i].value)});
    }
    // The analyses work on seconds, so with mere sample numbers they are skipped and both results
    // stay empty.
    if (!report.timesKnown)
        return;
    if (report.kind == ReportKind::dyno)
        report.dyno = analyseDyno(report.samples, report.inputs.setup.car, report.inputs.setup.air,
                                  report.inputs.setup.smoothingSeconds);
    else
        report.acceleration = analyseAcceleration(report.samples, report.inputs.rollout);
}

void buildLiveData(Report& report, Recording& recording, MessageSink& sink)
{
    ReadState state;
    LiveDataReader reader(recording, sink, state);
    const LiveDataAppInfo appInfo = reader.readAppInfo();
    report.titles = runTitles(appInfo.runAppInfo);
    report.ticksPerSecond = appInfo.runAppInfo.ticksPerSecond;
    // The app info has to be read first, since it tells the scan whether fuel trims take two
    // bytes.
    Scan scan(appInfo.twoByteFuelTrim);
    reader.beginSamples();
    std::span<const RecvFrame> chunk;
    // A span owns no frames, so each chunk is handed to the scan before the next one is asked for.
    while (reader.nextChunk(chunk)) {
        scan.addLiveData(chunk);
        report.frameCount += chunk.size();
    }
    report.scan = scan.report(report.inputs.currentYear);
}

void buildComLog(Report& report, Recording& recording, MessageSink& sink)
{
    ReadState state;
    ComLogReader reader(recording, sink, state);
    // One pass, as the export makes it: whatever it meets ends it, with what was read so far.
    // The scan takes the frames in the order they were logged.
    Scan scan;
    runShowingErrors(sink, [&] {
        const ComLogAppInfo appInfo = reader.readAppInfo();
        report.titles = {palmToUtf8(fieldText(appInfo.title))};
        report.ticksPerSecond = appInfo.ticksPerSecond;
        reader.readFramesInTimeOrder([&](const ComLogRec& record) {
            scan.addComLog(record);
            ++report.frameCount;
        });
    });
    // When reading ended before the title was set, one empty title keeps the rule that a log has
    // exactly one.
    if (report.titles.empty())
        report.titles = {std::string()};
    // The rate is tested without showing a message, unlike in checkRate, and the scan is reported
    // whatever the outcome. If the app info was never read, the rate is still 0 and the times
    // count as unknown.
    report.timesKnown = !tickRateRefusal(report.ticksPerSecond);
    report.scan = scan.report(report.inputs.currentYear);
}

} // namespace

// The views point at string literals and stay valid for the whole run of the program. A kind
// without a row gives an empty name.
std::string_view reportKindName(ReportKind kind, KindWording wording)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return row.names[static_cast<std::size_t>(wording)];
    return {};
}

std::string firstTitle(const std::vector<std::string>& titles)
{
    for (const std::string& title : titles)
        if (!title.empty())
            return title;
    return {};
}

std::string joinedTitles(const std::vector<std::string>& titles, std::string_view separator)
{
    std::string out;
    for (const std::string& title : titles) {
        if (title.empty())
            continue;
        // Testing the output rather than the position avoids a stray separator when the first
        // titles are empty: "", "A", "", "B" with ", " gives "A, B".
        if (!out.empty())
            out += separator;
        out += title;
    }
    return out;
}

std::optional<ReportKind> reportKindOf(std::uint32_t type)
{
    for (const KindRow& row : kKinds)
        if (row.type == type)
            return row.kind;
    return std::nullopt;
}

int clockYear()
{
    // The time is rounded down to whole days because year_month_day converts from a day count, not
    // from a finer time.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

Report buildReport(Recording& recording, ReportKind kind, const ReportInputs& inputs, MessageSink& sink)
{
    Report report;
    report.kind = kind;
    report.source = recording.path();
    report.inputs = inputs;
    // A recording that is not open keeps both dates at 0, which the outputs treat as never set.
    if (recording.isOpen()) {
        try {
            report.createdDate = recording.header().creationDate;
            report.modifiedDate = recording.header().modificationDate;
        } catch (const FileError&) {
            // A file shorter than a header has no dates; its reading says why.
        }
    }
    KeepingSink keeping(sink, report.messages);
    // There is no default case, so a compiler can warn when a new ReportKind is not handled here.
    switch (kind) {
    case ReportKind::dyno:
    case ReportKind::acceleration:
        buildRun(report, recording, keeping);
        break;
    case ReportKind::liveData:
        buildLiveData(report, recording, keeping);
        break;
    case ReportKind::communicationLog:
        buildComLog(report, recording, keeping);
        break;
    }
    return report;
}

} // namespace quillon::analysis
