// quillon-report: the report of each recording, as HTML, JSON or text.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/vehiclesetup.h"
#include "app/cliutil/destinations.h"
#include "app/cliutil/programsink.h"
#include "app/cliutil/startup.h"
#include "app/report/options.h"
#include "app/reportcommand.h"
#include "app/version.h"

namespace {

using namespace quillon;

int usageError(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", report::kProgramName, text.c_str(),
                 report::kProgramName);
    return 2;
}

ReportFormat formatOf(report::Format format)
{
    switch (format) {
    case report::Format::json: return ReportFormat::json;
    case report::Format::text: return ReportFormat::text;
    case report::Format::html: break;
    }
    return ReportFormat::html;
}

// The inputs of the reports: the vehicle file, if any, with the command line's options over it.
std::optional<std::string> readInputs(const report::Options& options, analysis::ReportInputs& inputs)
{
    analysis::SetupOptions setup = options.setup;
    if (options.vehicleFile) {
        std::ifstream file(*options.vehicleFile, std::ios::binary);
        if (!file)
            return "--vehicle " + *options.vehicleFile + ": the file cannot be read";
        std::ostringstream text;
        text << file.rdbuf();
        try {
            setup = analysis::overlay(analysis::readSetupOptions(text.str()), options.setup);
        } catch (const analysis::SetupError& error) {
            return "--vehicle " + *options.vehicleFile + ": " + error.what();
        }
    }
    try {
        inputs.setup = analysis::resolveSetup(setup);
    } catch (const analysis::SetupError& error) {
        return std::string(error.what());
    }
    inputs.rollout = options.rollout;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    cli::prepareProcess();
    const report::ParseResult parsed = report::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.usageError)
        return usageError(*parsed.usageError);
    const report::Options& options = parsed.options;
    if (options.help)
        return cli::printToStandardOutput(report::kProgramName, report::usageText());
    if (options.version)
        return cli::printToStandardOutput(report::kProgramName,
                                          std::string(report::kProgramName) + " " + kVersionText + "\n");
    analysis::ReportInputs inputs;
    if (const auto problem = readInputs(options, inputs))
        return usageError(*problem);
    const std::string extension = report::extensionOf(options.format);
    const cli::DestinationPlan plan = cli::planDestinations(options.recordings, options.output, extension);
    if (plan.usageError)
        return usageError(*plan.usageError);

    cli::ProgramSink sink(report::kProgramName);
    sink.installAsReportHandler();
    ReportCommand command(sink);
    cli::RunOutputs outputs;
    bool allReported = true;
    for (std::size_t i = 0; i < options.recordings.size(); ++i) {
        const std::string& source = options.recordings[i];
        const std::string dest = cli::destinationFor(plan.destinations[i], extension);
        sink.setSource(source, {dest});
        std::optional<std::string> refusal = outputs.refusal(source, dest);
        if (!refusal)
            refusal = cli::existingDestinationText(source, dest, options.force);
        if (refusal) {
            sink.showMessage(*refusal);
            allReported = false;
            continue;
        }
        Destination destination(dest);
        destination.mayReplace = options.force;
        const std::size_t before = sink.count();
        const bool written = command.reportTo(source, destination, formatOf(options.format), inputs);
        allReported = allReported && written && sink.count() == before;
        if (written)
            outputs.wrote(source, dest);
    }
    return allReported ? 0 : 1;
}
