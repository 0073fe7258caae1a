// quillon-export: the Export command on the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/cliutil/destinations.h"
#include "app/cliutil/programsink.h"
#include "app/cliutil/startup.h"
#include "app/exportcommand.h"
#include "app/version.h"

namespace {

using namespace quillon;

// Nothing is asked on the command line: the destination comes from the arguments.
class NoChooser : public DestinationChooser {
public:
    std::optional<std::string> chooseDestination(const DestinationRequest&) override { return std::nullopt; }
};

int usageError(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", cli::kProgramName, text.c_str(),
                 cli::kProgramName);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    cli::prepareProcess();
    const cli::ParseResult parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.usageError)
        return usageError(*parsed.usageError);
    const cli::Options& options = parsed.options;
    if (options.help)
        return cli::printToStandardOutput(cli::kProgramName, cli::usageText());
    if (options.version)
        return cli::printToStandardOutput(cli::kProgramName, std::string(cli::kProgramName) + " " + kVersionText + "\n");
    const cli::DestinationPlan plan = cli::planDestinations(options.sources, options.output, ".csv");
    if (plan.usageError)
        return usageError(*plan.usageError);

    cli::ProgramSink sink(cli::kProgramName);
    sink.installAsReportHandler();
    NoChooser chooser;
    ExportCommand command(sink, chooser);
    cli::RunOutputs outputs;
    bool allExported = true;
    for (std::size_t i = 0; i < options.sources.size(); ++i) {
        const std::string& source = options.sources[i];
        const std::string dest = cli::destinationFor(plan.destinations[i], ".csv");
        sink.setSource(source, {dest});
        std::optional<std::string> refusal = outputs.refusal(source, dest);
        if (!refusal)
            refusal = cli::existingDestinationText(source, dest, options.force);
        if (refusal) {
            sink.showMessage(*refusal);
            allExported = false;
            continue;
        }
        Destination destination(dest);
        destination.mayReplace = options.force;
        const ExportOutcome outcome = command.exportTo(source, destination);
        allExported = outcome == ExportOutcome::exported && allExported;
        if (outcome != ExportOutcome::refused)
            outputs.wrote(source, dest);
    }
    return allExported ? 0 : 1;
}
