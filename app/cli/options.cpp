#include "app/cli/options.h"

#include <string_view>

namespace quillon::cli {

namespace {

constexpr std::string_view kOutputLong = "--output";

} // namespace

std::string usageText()
{
    return std::string("Usage: ") + kProgramName + " [--force] [-o DEST] SOURCE...\n" +
           "       " + kProgramName + " --help | --version\n"
           "\n"
           "Exports Ivrelle .pdb recordings (dyno runs, acceleration runs, live-data logs and\n"
           "communication logs) to CSV files.\n"
           "\n"
           "  -o DEST, --output DEST  the CSV file to write (one SOURCE), or the directory to\n"
           "                          write into; a DEST without extension gets .csv\n"
           "                          (default: each SOURCE with its extension replaced by .csv)\n"
           "  -f, --force             replace CSV files that exist already\n"
           "  -h, --help              show this text\n"
           "      --version           show the version\n"
           "\n"
           "Exit status: 0 when no message was shown, 1 when any was, 2 for a usage error.\n";
}

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    ParseResult result;
    Options& options = result.options;
    auto setOutput = [&](const std::string& value) {
        if (options.output)
            result.usageError = "-o may be given only once";
        else if (value.empty())
            result.usageError = "-o needs a non-empty DEST";
        else
            options.output = value;
    };
    bool onlySources = false;
    for (std::size_t i = 0; i < arguments.size() && !result.usageError; ++i) {
        const std::string& argument = arguments[i];
        if (onlySources || argument.empty() || argument[0] != '-' || argument == "-") {
            options.sources.push_back(argument);
        } else if (argument == "--") {
            onlySources = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-f" || argument == "--force") {
            options.force = true;
        } else if (argument == "-o" || argument == kOutputLong) {
            if (i + 1 == arguments.size())
                result.usageError = argument + " needs a DEST";
            else
                setOutput(arguments[++i]);
        } else if (argument.rfind(std::string(kOutputLong) + "=", 0) == 0) {
            setOutput(argument.substr(kOutputLong.size() + 1));
        } else if (argument.rfind("-o", 0) == 0) {
            setOutput(argument.substr(2));
        } else {
            result.usageError = "unknown option " + argument;
        }
    }
    if (!result.usageError && !options.help && !options.version && options.sources.empty())
        result.usageError = "no SOURCE given";
    return result;
}

} // namespace quillon::cli
