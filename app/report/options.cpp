#include "app/report/options.h"

#include <string_view>

namespace quillon::report {

namespace {

enum : int {
    kFormat = 300,
    kVehicle,
    kRollout,
    kCompare,
    kIndex,
    kSetup, // kSetup + i: the i-th of setupOptionNames()
};

struct FormatName {
    ReportFormat format;
    std::string_view name;
    std::string_view extension;
};

constexpr FormatName kFormats[] = {
    {ReportFormat::html, "html", ".html"},
    {ReportFormat::json, "json", ".json"},
    {ReportFormat::text, "text", ".txt"},
};

} // namespace

std::string extensionOf(ReportFormat format)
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
           "       " + kProgramName + " --compare [-o DEST] [--format html|json|text] [OPTIONS] RECORDING...\n"
           "       " + kProgramName + " --index [-o DIR] [--format html|json|text] [OPTIONS] RECORDING...\n"
           "       " + kProgramName + " --help | --version\n"
           "\n"
           "Reports what Ivrelle .pdb recordings hold: the power and torque of a dyno run, the\n"
           "timeslip of an acceleration run, the VIN, trouble codes, readiness, test results and\n"
           "PIDs of a live-data or communication log. A RECORDING may be a folder: every\n"
           "recording in it and its subfolders, told by its header, in name order.\n"
           "\n"
           "  -o DEST, --output=DEST  the report to write (one RECORDING), the directory to write\n"
           "                          into, or - for standard output (one RECORDING); a DEST\n"
           "                          without extension gets the format's (default: each\n"
           "                          RECORDING with its extension replaced by .html, .json or .txt)\n"
           "  -f, --force             replace reports that exist already\n"
           "      --format FORMAT     html (one page with charts, the default), json or text\n"
           "      --index             also write index.html (.json, .txt): a line for each recording,\n"
           "                          newest first, leading to its report; into -o DIR, else into\n"
           "                          the one folder given\n"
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
           "      --smoothing SECONDS     the window that smooths the engine speed (default: chosen\n"
           "                              from each pull)\n"
           "\n"
           "Acceleration runs:\n"
           "      --rollout               subtract the first foot, as drag strips time it\n"
           "\n"
           "Comparisons:\n"
           "      --compare               one report of 2 to 6 recordings of one kind, each set against\n"
           "                              the first; DEST defaults to FIRST-compare.html (or .json,\n"
           "                              .txt) beside the first RECORDING. --vehicle given once per\n"
           "                              RECORDING gives the i-th file to the i-th RECORDING; given\n"
           "                              once, to them all\n"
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
    std::vector<struct option> longOptions = cli::commonLongOptions();
    longOptions.push_back({"format", required_argument, nullptr, kFormat});
    longOptions.push_back({"vehicle", required_argument, nullptr, kVehicle});
    longOptions.push_back({"rollout", no_argument, nullptr, kRollout});
    longOptions.push_back({"compare", no_argument, nullptr, kCompare});
    longOptions.push_back({"index", no_argument, nullptr, kIndex});
    const std::vector<std::string>& setupNames = analysis::setupOptionNames();
    for (std::size_t i = 0; i < setupNames.size(); ++i)
        longOptions.push_back({setupNames[i].c_str(), required_argument, nullptr, kSetup + static_cast<int>(i)});
    longOptions.push_back({nullptr, 0, nullptr, 0});

    auto takeOther = [&](int option, const char* value) -> std::optional<std::string> {
        switch (option) {
        case kRollout:
            options.rollout = true;
            return std::nullopt;
        case kIndex:
            options.index = true;
            return std::nullopt;
        case kVehicle:
            options.vehicleFiles.push_back(value);
            return std::nullopt;
        case kCompare:
            options.compare = true;
            return std::nullopt;
        case kFormat:
            for (const FormatName& row : kFormats)
                if (row.name == value) {
                    options.format = row.format;
                    return std::nullopt;
                }
            return "--format must be html, json or text, not " + std::string(value);
        default:
            try {
                analysis::setOption(options.setup, setupNames[static_cast<std::size_t>(option - kSetup)], value);
            } catch (const analysis::SetupError& error) {
                return std::string(error.what());
            }
            return std::nullopt;
        }
    };
    result.usageError = cli::parseArguments(kProgramName, arguments, longOptions, options.common, takeOther, "RECORDING");
    return result;
}

} // namespace quillon::report
