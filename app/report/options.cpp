#include "app/report/options.h"

#include <getopt.h>

#include <string_view>

namespace quillon::report {

namespace {

enum : int {
    kFormat = 256,
    kVehicle,
    kRollout,
    kVersion,
    kSetup, // kSetup + i: the i-th of setupOptionNames()
};

struct FormatName {
    Format format;
    std::string_view name;
    std::string_view extension;
};

constexpr FormatName kFormats[] = {
    {Format::html, "html", ".html"},
    {Format::json, "json", ".json"},
    {Format::text, "text", ".txt"},
};

std::string unknownLongOptionText(const std::string& given, const std::vector<struct option>& longOptions)
{
    const std::size_t equals = given.find('=');
    const std::string name = given.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    int matches = 0;
    for (const struct option& o : longOptions)
        if (o.name != nullptr && std::string_view(o.name).substr(0, name.size()) == name)
            ++matches;
    const std::string shown = given.substr(0, equals);
    return matches > 1 ? "ambiguous option " + shown : "unknown option " + shown;
}

} // namespace

std::string extensionOf(Format format)
{
    for (const FormatName& row : kFormats)
        if (row.format == format)
            return std::string(row.extension);
    return ".html";
}

std::string usageText()
{
    return std::string("Usage: ") + kProgramName + " [--force] [-o DEST] [--format html|json|text] [VEHICLE AND AIR OPTIONS]\n"
           "                      [--rollout] RECORDING...\n"
           "       " + kProgramName + " --help | --version\n"
           "\n"
           "Reports what Ivrelle .pdb recordings hold: the power and torque of a dyno run, the\n"
           "timeslip of an acceleration run, the VIN, trouble codes, readiness, test results and\n"
           "PIDs of a live-data or communication log.\n"
           "\n"
           "  -o DEST, --output=DEST  the report to write (one RECORDING), the directory to write\n"
           "                          into, or - for standard output (one RECORDING); a DEST\n"
           "                          without extension gets the format's (default: each\n"
           "                          RECORDING with its extension replaced by .html, .json or .txt)\n"
           "  -f, --force             replace reports that exist already\n"
           "      --format FORMAT     html (one page with charts, the default), json or text\n"
           "\n"
           "Vehicle and air (for dyno runs; also read from --vehicle FILE, a JSON object with the\n"
           "same names, which the command line overrides):\n"
           "      --vehicle FILE          the vehicle file\n"
           "      --mass KG               the car as driven, driver included\n"
           "      --tyre SIZE             the driven tyres, as 205/55R16\n"
           "      --tyre-diameter MM      or their diameter\n"
           "      --gear RATIO            the gear of the pull\n"
           "      --final-drive RATIO     the final drive\n"
           "      --drag-area M2          drag coefficient times frontal area (default 0)\n"
           "      --rolling-resistance C  rolling resistance coefficient (default 0)\n"
           "      --rotating-mass KG      wheels, driveline and engine as an equivalent mass (default 0)\n"
           "      --drivetrain-loss PERCENT  power lost between engine and wheels (default 0)\n"
           "      --correction none|sae|din  refer power and torque to standard air (default none)\n"
           "      --air-temperature C     (default 25)\n"
           "      --air-pressure HPA      absolute, at the car (default 1013.25)\n"
           "      --humidity PERCENT      relative (default 0)\n"
           "      --smoothing SECONDS     the window that smooths the engine speed (default 0.75)\n"
           "\n"
           "Acceleration runs:\n"
           "      --rollout               subtract the first foot, as drag strips time it\n"
           "\n"
           "  -h, --help                  show this text\n"
           "      --version               show the version\n"
           "\n"
           "A report is written beside its destination and renamed over it when it is complete.\n"
           "Messages read '" + kProgramName + ": RECORDING: TEXT'.\n"
           "\n"
           "Exit status: 0 when no message was shown, 1 when any was, 2 for a usage error.\n";
}

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    ParseResult result;
    Options& options = result.options;
    std::vector<struct option> longOptions = {
        {"force", no_argument, nullptr, 'f'},         {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, kVersion},
        {"format", required_argument, nullptr, kFormat}, {"vehicle", required_argument, nullptr, kVehicle},
        {"rollout", no_argument, nullptr, kRollout},
    };
    const std::vector<std::string>& setupNames = analysis::setupOptionNames();
    for (std::size_t i = 0; i < setupNames.size(); ++i)
        longOptions.push_back({setupNames[i].c_str(), required_argument, nullptr, kSetup + static_cast<int>(i)});
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.emplace_back(kProgramName);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    optind = 0;
    opterr = 0;
    for (;;) {
        int index = -1;
        const int option = getopt_long(argc, argv.data(), ":fo:h", longOptions.data(), &index);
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
        case kRollout:
            options.rollout = true;
            break;
        case 'o':
            if (options.output)
                result.usageError = "-o may be given only once";
            else if (*optarg == '\0')
                result.usageError = "-o needs a non-empty DEST";
            else
                options.output = optarg;
            break;
        case kVehicle:
            options.vehicleFile = optarg;
            break;
        case kFormat: {
            bool known = false;
            for (const FormatName& row : kFormats)
                if (row.name == optarg) {
                    options.format = row.format;
                    known = true;
                }
            if (!known)
                result.usageError = "--format must be html, json or text, not " + std::string(optarg);
            break;
        }
        case ':':
            result.usageError = (optopt == 'o' ? std::string("-o") : given.substr(0, given.find('='))) + " needs a value";
            break;
        case '?':
            if (optopt != 0)
                result.usageError = std::string("unknown option -") + static_cast<char>(optopt);
            else
                result.usageError = unknownLongOptionText(given, longOptions);
            break;
        default:
            try {
                analysis::setOption(options.setup, setupNames[static_cast<std::size_t>(option - kSetup)], optarg);
            } catch (const analysis::SetupError& error) {
                result.usageError = error.what();
            }
            break;
        }
        if (result.usageError)
            return result;
    }
    for (int i = optind; i < argc; ++i)
        options.recordings.emplace_back(argv[static_cast<std::size_t>(i)]);
    if (!options.help && !options.version && options.recordings.empty())
        result.usageError = "no RECORDING given";
    return result;
}

} // namespace quillon::report
