#include "app/cli/options.h"

#include <getopt.h>

#include <string_view>

namespace quillon::cli {

std::string usageText()
{
    return std::string("Usage: ") + kProgramName + " [--force] [-o DEST] SOURCE...\n" +
           "       " + kProgramName + " --help | --version\n"
           "\n"
           "Exports Ivrelle .pdb recordings (dyno runs, acceleration runs, live-data logs and\n"
           "communication logs) to CSV files.\n"
           "\n"
           "  -o DEST, --output=DEST  the CSV file to write (one SOURCE), the directory to write\n"
           "                          into, or - for standard output (one SOURCE); a DEST without\n"
           "                          extension gets .csv (default: each SOURCE with its\n"
           "                          extension replaced by .csv)\n"
           "  -f, --force             replace CSV files that exist already\n"
           "  -h, --help              show this text\n"
           "      --version           show the version\n"
           "\n"
           "A CSV file is written beside its destination and renamed over it when it is complete,\n"
           "so a failed export leaves the old file as it was. Messages read\n"
           "'" + kProgramName + ": SOURCE: TEXT'.\n"
           "\n"
           "Exit status: 0 when no message was shown, 1 when any was, 2 for a usage error.\n";
}

namespace {

// The usage error of a long option that getopt_long refused: one that abbreviates several
// options is ambiguous, any other unknown.
std::string unknownLongOptionText(const std::string& given, const struct option* longOptions)
{
    const std::string name = given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
    int matches = 0;
    for (const struct option* o = longOptions; o->name != nullptr; ++o)
        if (std::string_view(o->name).substr(0, name.size()) == name)
            ++matches;
    const std::string shown = given.substr(0, given.find('='));
    return matches > 1 ? "ambiguous option " + shown : "unknown option " + shown;
}

} // namespace

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    ParseResult result;
    Options& options = result.options;
    enum : int { kVersion = 256 };
    static const struct option longOptions[] = {
        {"force", no_argument, nullptr, 'f'},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.emplace_back(kProgramName);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // Options may come anywhere among the sources, bundled (-fo DEST) or abbreviated
    // (--forc); "--" ends them. The texts of usage errors are our own.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, argv.data(), ":fo:h", longOptions, nullptr);
        if (option == -1)
            break;
        const std::string given = optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "";
        switch (option) {
        case 'f':
            options.force = true;
            break;
        case 'h':
            options.help = true;
            break;
        case kVersion:
            options.version = true;
            break;
        case 'o':
            if (options.output)
                result.usageError = "-o may be given only once";
            else if (*optarg == '\0')
                result.usageError = "-o needs a non-empty DEST";
            else
                options.output = optarg;
            break;
        case ':':
            result.usageError = "-o needs a DEST";
            break;
        default:
            if (optopt != 0)
                result.usageError = std::string("unknown option -") + static_cast<char>(optopt);
            else
                result.usageError = unknownLongOptionText(given, longOptions);
            break;
        }
        if (result.usageError)
            return result;
    }
    for (int i = optind; i < argc; ++i)
        options.sources.emplace_back(argv[static_cast<std::size_t>(i)]);
    if (!options.help && !options.version && options.sources.empty())
        result.usageError = "no SOURCE given";
    return result;
}

} // namespace quillon::cli
