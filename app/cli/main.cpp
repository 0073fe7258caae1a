// quillon-export: the Export command on the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/destinations.h"
#include "app/cli/options.h"
#include "app/exportcommand.h"
#include "app/version.h"
#include "common/obd/palmerrmsg.h"

namespace {

using namespace quillon;

// Every message goes to standard error under the program's name.
class StderrSink : public MessageSink {
public:
    void showMessage(const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s\n", cli::kProgramName, text.c_str());
    }
};

// Nothing is asked on the command line: the destination comes from the arguments.
class NoChooser : public DestinationChooser {
public:
    std::optional<std::string> chooseDestination(const DestinationRequest&) override { return std::nullopt; }
};

// Decoder reports are shown but are not messages: they leave the exit status alone.
void printReport(const char* module, int line, const char* message)
{
    std::fprintf(stderr, "%s: %s:%d: %s\n", cli::kProgramName, module != nullptr ? module : "", line,
                 message != nullptr ? message : "");
}

int usageError(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", cli::kProgramName, text.c_str(),
                 cli::kProgramName);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const cli::ParseResult parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.usageError)
        return usageError(*parsed.usageError);
    const cli::Options& options = parsed.options;
    if (options.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", cli::kProgramName, kVersionText);
        return 0;
    }
    const cli::DestinationPlan plan = cli::planDestinations(options);
    if (plan.usageError)
        return usageError(*plan.usageError);

    setReportHandler(printReport);
    StderrSink sink;
    NoChooser chooser;
    ExportCommand command(sink, chooser);
    bool allExported = true;
    for (std::size_t i = 0; i < options.sources.size(); ++i) {
        const std::string& source = options.sources[i];
        const std::string dest = cli::csvDestination(plan.destinations[i]);
        if (const auto refusal = cli::existingDestinationText(source, dest, options.force)) {
            sink.showMessage(*refusal);
            allExported = false;
            continue;
        }
        Destination destination(dest);
        destination.mayReplace = options.force;
        allExported = command.exportTo(source, destination) == ExportOutcome::exported && allExported;
    }
    return allExported ? 0 : 1;
}
