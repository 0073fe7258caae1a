// quillon-make-samples: writes the sample recordings, made by our own code, or checks them (see
// usageText below).

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tests/samples/samples.h"
#include "tests/support/scratchdir.h"

namespace quillon::samples {

namespace {

std::vector<Sample>& registry()
{
    static std::vector<Sample> samples;
    return samples;
}

std::vector<Sample>& comparisonRegistry()
{
    static std::vector<Sample> samples;
    return samples;
}

int writeAll(const std::string& dir, const std::vector<Sample>& samples)
{
    std::filesystem::create_directories(dir);
    for (const Sample& sample : samples)
        testsupport::writeBytes(dir + "/" + sample.fileName, sample.make());
    return 0;
}

int checkAll(const std::string& dir)
{
    int failures = 0;
    std::set<std::string> expected;
    for (const Sample& sample : registeredSamples()) {
        expected.insert(sample.fileName);
        const std::string path = dir + "/" + sample.fileName;
        if (!testsupport::fileExists(path)) {
            std::fprintf(stderr, "missing sample %s\n", path.c_str());
            ++failures;
        } else if (testsupport::readBytes(path) != sample.make()) {
            std::fprintf(stderr, "%s differs from what the generator makes\n", path.c_str());
            ++failures;
        }
    }
    // Every recording in the folder is one that the generator makes.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".pdb" && expected.count(name) == 0) {
            std::fprintf(stderr, "%s is not made by the generator\n", name.c_str());
            ++failures;
        }
    }
    if (error) {
        std::fprintf(stderr, "cannot list %s\n", dir.c_str());
        ++failures;
    }
    if (registeredSamples().empty()) {
        std::fprintf(stderr, "no samples registered\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

bool registerSample(std::string fileName, std::function<testsupport::Bytes()> make)
{
    registry().push_back({std::move(fileName), std::move(make)});
    std::sort(registry().begin(), registry().end(),
              [](const Sample& a, const Sample& b) { return a.fileName < b.fileName; });
    return true;
}

const std::vector<Sample>& registeredSamples()
{
    return registry();
}

bool registerComparisonSample(std::string fileName, std::function<testsupport::Bytes()> make)
{
    comparisonRegistry().push_back({std::move(fileName), std::move(make)});
    return true;
}

const std::vector<Sample>& registeredComparisonSamples()
{
    return comparisonRegistry();
}

} // namespace quillon::samples

namespace {

constexpr const char* kProgramName = "quillon-make-samples";

const char* const kUsageText =
    "Usage: quillon-make-samples DIR\n"
    "       quillon-make-samples --check DIR\n"
    "       quillon-make-samples --comparison DIR\n"
    "       quillon-make-samples --help\n"
    "\n"
    "Writes the sample recordings, made by Quillon's own code, into DIR (made when missing).\n"
    "\n"
    "      --check       write nothing: exit 1 unless DIR holds exactly the samples, byte for byte\n"
    "      --comparison  write the recordings that comparisons set beside the samples instead\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 when done, 1 when the check finds a difference or a file cannot be written,\n"
    "2 for a usage error.\n";

enum class Mode { write, check, comparison };

struct Arguments {
    Mode mode = Mode::write;
    bool help = false;
    std::string dir;
    std::optional<std::string> usageError;
};

enum : int { kCheck = 256, kComparison };

Arguments parseArguments(int argc, char** argv)
{
    static const struct option kLongOptions[] = {
        {"check", no_argument, nullptr, kCheck},
        {"comparison", no_argument, nullptr, kComparison},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Arguments arguments;
    bool modeGiven = false;
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
        if (option == -1)
            break;
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        switch (option) {
        case 'h':
            arguments.help = true;
            break;
        case kCheck:
        case kComparison:
            if (modeGiven)
                arguments.usageError = "--check and --comparison go one at a time";
            arguments.mode = option == kCheck ? Mode::check : Mode::comparison;
            modeGiven = true;
            break;
        default: {
            // A long option that getopt_long knows but refuses was given a value ("--check=x").
            const std::string name = given.substr(0, given.find('='));
            if (given.rfind("--", 0) != 0)
                arguments.usageError = std::string("unknown option -") + static_cast<char>(optopt);
            else if (optopt != 0)
                arguments.usageError = name + " takes no value";
            else
                arguments.usageError = "unknown option " + name;
            break;
        }
        }
        if (arguments.usageError)
            return arguments;
    }
    if (arguments.help)
        return arguments;
    if (optind == argc)
        arguments.usageError = "no DIR given";
    else if (argc - optind > 1)
        arguments.usageError = "one DIR only, not " + std::to_string(argc - optind);
    else
        arguments.dir = argv[optind];
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parseArguments(argc, argv);
    if (arguments.usageError) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName,
                     arguments.usageError->c_str(), kProgramName);
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    try {
        switch (arguments.mode) {
        case Mode::check: return quillon::samples::checkAll(arguments.dir);
        case Mode::comparison:
            return quillon::samples::writeAll(arguments.dir, quillon::samples::registeredComparisonSamples());
        case Mode::write: return quillon::samples::writeAll(arguments.dir, quillon::samples::registeredSamples());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return 1;
    }
    return 1;
}
