// quillon-export: the Export command on the command line.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/cliutil/arguments.h"
#include "app/cliutil/destinations.h"
#include "app/cliutil/programsink.h"
#include "app/cliutil/sourcefolders.h"
#include "app/cliutil/startup.h"
#include "app/cliutil/vehicleinputs.h"
#include "commands/databaseexport.h"
#include "commands/exportcommand.h"
#include "commands/version.h"

namespace {

using namespace quillon;

int usageError(const std::string& text)
{
    return cli::usageError(cli::kProgramName, text);
}

// --format sqlite: every recording of the sources into the one database that -o names.
int exportToDatabase(const cli::Options& options)
{
    analysis::ReportInputs inputs;
    if (const auto problem = cli::readReportInputs(options.vehicleFile, {}, false, inputs))
        return usageError(*problem);
    const std::string& output = *options.common.output;
    std::error_code ignored;
    if (output.back() == '/' || std::filesystem::is_directory(output, ignored))
        return usageError("-o " + output + " is a directory; --format sqlite needs the database file");
    const std::string databasePath = cli::destinationFor(output, ".sqlite");
    const cli::SourceSet sources = cli::gatherSources(options.common.sources);

    cli::ProgramSink sink(cli::kProgramName);
    sink.installAsReportHandler();
    DatabaseExport exporter(sink, databasePath, inputs);
    sink.setSource(databasePath);
    if (!exporter.open())
        return 1;
    const bool allImported =
        cli::forEachRecording(sink, sources, [&](std::size_t, const cli::SourceItem& item) {
            sink.setSource(item.path, {databasePath});
            return exporter.importRecording(item.path) == ExportOutcome::exported;
        });
    return allImported ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    cli::prepareProcess();
    const cli::ParseResult parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.usageError)
        return usageError(*parsed.usageError);
    const cli::Options& options = parsed.options;
    if (options.common.help)
        return cli::printToStandardOutput(cli::kProgramName, cli::usageText());
    if (options.common.version)
        return cli::printToStandardOutput(cli::kProgramName, std::string(cli::kProgramName) + " " + kVersionText + "\n");
    if (options.database)
        return exportToDatabase(options);
    const std::string_view extension = extensionOf(options.form);
    const cli::SourceSet sources = cli::gatherSources(options.common.sources);
    const cli::DestinationPlan plan = cli::planDestinations(sources, options.common.output, extension);
    if (plan.usageError)
        return usageError(*plan.usageError);
    cli::MadeFolders outputFolder;
    if (const auto failure = cli::makeOutputFolder(plan.output, outputFolder))
        return usageError(*failure);

    cli::ProgramSink sink(cli::kProgramName);
    sink.installAsReportHandler();
    ExportCommand command(sink);
    command.setForm(options.form);
    command.setNoteHandler([&](const std::string& note) { sink.showMessageUncounted(note); });
    const bool allExported = cli::forEachSource(
        sink, options.common, sources, plan, extension,
        [&](const std::string& source, const Destination& destination) {
            const ExportOutcome outcome = command.exportTo(source, destination);
            return cli::SourceOutcome{outcome == ExportOutcome::exported, outcome != ExportOutcome::refused};
        });
    outputFolder.removeEmpty(); // a folder made for outputs that none went into
    return allExported ? 0 : 1;
}
