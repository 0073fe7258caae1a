// quillon-report: the report of each recording, as HTML, JSON or text.

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/runs/runsetup.h"
#include "app/cliutil/arguments.h"
#include "app/cliutil/destinations.h"
#include "app/cliutil/programsink.h"
#include "app/cliutil/sourcefolders.h"
#include "app/cliutil/startup.h"
#include "app/cliutil/vehicleinputs.h"
#include "app/report/options.h"
#include "commands/comparecommand.h"
#include "commands/reportcommand.h"
#include "commands/version.h"
#include "report/index.h"

namespace {

using namespace quillon;

int usageError(const std::string& text)
{
    return cli::usageError(report::kProgramName, text);
}

namespace fs = std::filesystem;

// With --index, -o names the folder of the reports and the index, so that the reports go into
// it even when a single recording is given.
std::optional<std::string> indexOutputProblem(const report::Options& options, const cli::OutputPlace& place)
{
    if (place.usageError)
        return place.usageError;
    switch (place.kind) {
    case cli::OutputPlace::Kind::besideSources:
        if (options.common.sources.size() > 1)
            return std::string("--index with several RECORDINGs needs -o DIR, the folder of the index");
        return std::nullopt;
    case cli::OutputPlace::Kind::standardOutput:
        return std::string("--index writes files, not standard output: give -o DIR");
    case cli::OutputPlace::Kind::file: return "-o " + place.path + " must be a directory with --index";
    case cli::OutputPlace::Kind::folder: break;
    }
    return std::nullopt;
}

// The folder the index goes into: -o DIR, the folder given, or the one the recording is in.
std::string indexFolder(const report::Options& options)
{
    if (options.common.output)
        return *options.common.output;
    const std::string& source = options.common.sources.front();
    std::error_code error;
    if (fs::is_directory(source, error))
        return source;
    const fs::path parent = fs::path(source).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The way from the index's folder to a report, as the index links it.
std::string pathFrom(const std::string& folder, const std::string& file)
{
    std::error_code error;
    const fs::path base = fs::absolute(folder, error).lexically_normal();
    const fs::path target = fs::absolute(file, error).lexically_normal();
    const fs::path relative = target.lexically_relative(base);
    return relative.empty() ? target.string() : relative.string();
}

std::string renderIndex(const std::vector<analysis::IndexEntry>& entries, ReportFormat format)
{
    switch (format) {
    case ReportFormat::json: return analysis::indexJsonText(entries);
    case ReportFormat::text: return analysis::indexText(entries);
    case ReportFormat::html: break;
    }
    return analysis::indexHtml(entries);
}

// --index: the report of every recording as without it, then the index of them all.
int reportWithIndex(const report::Options& options, const analysis::ReportInputs& inputs,
                    const cli::SourceSet& sources, const cli::DestinationPlan& plan,
                    const std::string& extension)
{
    const std::string folder = indexFolder(options);
    const std::string indexPath = (fs::path(folder) / ("index" + extension)).string();
    for (std::size_t i = 0; i < sources.items.size(); ++i)
        if (!sources.items[i].problem && cli::destinationFor(plan.destinations[i], extension) == indexPath)
            return usageError("the report of " + sources.items[i].path + " would be the index " + indexPath);

    cli::ProgramSink sink(report::kProgramName);
    sink.installAsReportHandler();
    // The index is refused before anything is written, as an existing report would be.
    sink.setSource(indexPath);
    if (const auto refusal = cli::existingDestinationText(std::string(), indexPath, options.common.force)) {
        sink.showMessage(*refusal);
        return 1;
    }
    // The index is written into the folder whatever the reports do: it is kept.
    cli::MadeFolders outputFolder;
    if (const auto failure = cli::makeOutputFolder(plan.output, outputFolder))
        return usageError(*failure);
    // Every message of a recording goes into its line of the index too.
    std::map<std::string, analysis::IndexEntry> entries;
    sink.setShownHook([&](const std::string& source, const std::string& text) {
        analysis::IndexEntry& entry = entries[source];
        entry.source = source;
        if (entry.messages.empty() || entry.messages.back() != text)
            entry.messages.push_back(text);
    });
    ReportCommand command(sink);
    std::map<std::string, std::string> reports;
    const bool allReported = cli::forEachSource(
        sink, options.common, sources, plan, extension,
        [&](const std::string& source, const Destination& destination) {
            const std::size_t before = sink.count();
            std::optional<analysis::Report> built;
            const ReportWritten written =
                command.reportTo(source, destination, options.format, inputs, &built);
            if (built) {
                analysis::IndexEntry entry = analysis::indexEntry(*built);
                analysis::IndexEntry& kept = entries[source];
                entry.messages = kept.messages; // the report's messages have come through the sink
                kept = std::move(entry);
                kept.source = source;
            }
            if (written == ReportWritten::report)
                reports[source] = destination.path;
            return cli::SourceOutcome{written == ReportWritten::report && sink.count() == before,
                                      written != ReportWritten::nothing};
        });
    sink.setShownHook({});

    std::vector<analysis::IndexEntry> lines;
    for (const cli::SourceItem& item : sources.items) {
        analysis::IndexEntry entry =
            entries.count(item.path) != 0 ? entries[item.path] : analysis::IndexEntry{};
        entry.source = item.path;
        if (const auto report = reports.find(item.path); report != reports.end())
            entry.report = pathFrom(folder, report->second);
        lines.push_back(std::move(entry));
    }
    analysis::sortNewestFirst(lines);

    sink.setSource(indexPath);
    try {
        Destination destination(indexPath);
        destination.mayReplace = options.common.force;
        OutputFile out(destination);
        out.write(renderIndex(lines, options.format));
        out.close();
    } catch (const FileError& error) {
        sink.showMessage(error.message());
        return 1;
    }
    return allReported ? 0 : 1;
}

// The messages of a comparison: those of a recording name it, those about them all name none.
class ComparisonSink : public MessageSink {
public:
    ComparisonSink(cli::ProgramSink& sink, std::string dest) : sink_(sink), dest_(std::move(dest)) {}
    void about(const std::string& source)
    {
        source_ = source;
        sink_.setSource(source, {dest_});
    }
    void showMessage(const std::string& text) override
    {
        if (source_.empty())
            sink_.showProgramMessage(text);
        else
            sink_.showMessage(text);
    }

private:
    cli::ProgramSink& sink_;
    std::string dest_;
    std::string source_;
};

// --compare: the reports of all the recordings as one, written once. A folder stands for the
// recordings in it, in name order; one that holds none, or cannot be read, says so and adds
// nothing.
int compareMain(const report::Options& options)
{
    cli::ProgramSink sink(report::kProgramName);
    sink.installAsReportHandler();
    const cli::SourceSet found = cli::gatherSources(options.common.sources);
    std::vector<std::string> sources;
    for (const cli::SourceItem& item : found.items) {
        if (item.problem) {
            sink.setSource(item.path);
            sink.showMessage(*item.problem);
        } else {
            sources.push_back(item.path);
        }
    }
    if (const std::optional<std::string> note = cli::skippedNote(found))
        sink.showProgramNote(*note);
    const std::vector<std::string>& vehicles = options.vehicleFiles;
    if (vehicles.size() > 1 && vehicles.size() != sources.size())
        return usageError("--vehicle is given once for every recording compared, or once for them all: " +
                          std::to_string(vehicles.size()) + " vehicle files for " +
                          std::to_string(sources.size()) + " recordings");
    std::vector<analysis::ReportInputs> inputs(vehicles.size() > 1 ? vehicles.size() : 1);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::optional<std::string> vehicle =
            vehicles.empty() ? std::nullopt : std::optional(vehicles[i]);
        if (const auto problem = cli::readReportInputs(vehicle, options.setup, options.rollout, inputs[i]))
            return usageError(*problem);
    }
    const analysis::ComparedCount count{sources.size(), options.common.sources.size(), found.folders, 0};
    if (const auto refusal = analysis::comparedCountRefusal(count))
        return usageError(*refusal);
    const std::string extension = report::extensionOf(options.format);
    // Without -o, beside the first recording; -o naming a folder puts it there under that name.
    const fs::path first(sources.front());
    const std::string name = first.stem().string() + "-compare" + extension;
    const cli::OutputPlace place = cli::resolveOutput(options.common.output, false);
    if (place.usageError)
        return usageError(*place.usageError);
    std::string dest;
    switch (place.kind) {
    case cli::OutputPlace::Kind::besideSources: dest = (first.parent_path() / name).string(); break;
    case cli::OutputPlace::Kind::standardOutput: dest = place.path; break;
    case cli::OutputPlace::Kind::folder: dest = (fs::path(place.path) / name).string(); break;
    case cli::OutputPlace::Kind::file: dest = cli::destinationFor(place.path, extension); break;
    }
    if (const auto exists = cli::existingDestinationText(sources.front(), dest, options.common.force)) {
        sink.setSource(sources.front(), {dest});
        sink.showMessage(*exists);
        return 1;
    }
    cli::MadeFolders outputFolder;
    if (const auto failure = cli::makeOutputFolder(place, outputFolder))
        return usageError(*failure);
    ComparisonSink messages(sink, dest);
    CompareCommand command(messages, analysis::CarInputWay::options,
                           [&](const std::string& source) { messages.about(source); });
    const bool written = command.compareTo(sources, inputs, Destination(dest), options.format);
    outputFolder.removeEmpty(); // a folder made for a comparison that was not written
    return written && sink.count() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    cli::prepareProcess();
    const report::ParseResult parsed = report::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.usageError)
        return usageError(*parsed.usageError);
    const report::Options& options = parsed.options;
    if (options.common.help)
        return cli::printToStandardOutput(report::kProgramName, report::usageText());
    if (options.common.version)
        return cli::printToStandardOutput(report::kProgramName,
                                          std::string(report::kProgramName) + " " + kVersionText + "\n");
    if (options.compare && options.index)
        return usageError("--compare and --index cannot be given together");
    if (options.compare)
        return compareMain(options);
    analysis::ReportInputs inputs;
    if (const auto problem =
            cli::readReportInputs(options.vehicleFile(), options.setup, options.rollout, inputs))
        return usageError(*problem);
    const std::string extension = report::extensionOf(options.format);
    const cli::SourceSet sources = cli::gatherSources(options.common.sources);
    const cli::DestinationPlan plan =
        cli::planDestinations(sources, options.common.output, extension, options.index);
    if (options.index)
        if (const auto problem = indexOutputProblem(options, plan.output))
            return usageError(*problem);
    if (plan.usageError)
        return usageError(*plan.usageError);

    if (options.index)
        return reportWithIndex(options, inputs, sources, plan, extension);
    cli::MadeFolders outputFolder;
    if (const auto failure = cli::makeOutputFolder(plan.output, outputFolder))
        return usageError(*failure);

    cli::ProgramSink sink(report::kProgramName);
    sink.installAsReportHandler();
    ReportCommand command(sink);
    const bool allReported = cli::forEachSource(
        sink, options.common, sources, plan, extension,
        [&](const std::string& source, const Destination& destination) {
            const std::size_t before = sink.count();
            const ReportWritten written = command.reportTo(source, destination, options.format, inputs);
            return cli::SourceOutcome{written == ReportWritten::report && sink.count() == before,
                                      written != ReportWritten::nothing};
        });
    outputFolder.removeEmpty(); // a folder made for reports that none went into
    return allReported ? 0 : 1;
}
