#include "app/cli/destinations.h"

#include <filesystem>

#include "pdbreader/file.h"

namespace quillon::cli {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const std::string& path)
{
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// A name that exists in any form, a link that leads nowhere included.
bool nameExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

std::string csvBeside(const std::string& source)
{
    return fs::path(source).replace_extension(".csv").string();
}

} // namespace

DestinationPlan planDestinations(const Options& options)
{
    DestinationPlan plan;
    if (!options.output) {
        for (const std::string& source : options.sources)
            plan.destinations.push_back(csvBeside(source));
        return plan;
    }
    const std::string& output = *options.output;
    if (isDirectory(output)) {
        for (const std::string& source : options.sources)
            plan.destinations.push_back(
                (fs::path(output) / fs::path(csvBeside(source)).filename()).string());
        return plan;
    }
    if (options.sources.size() > 1) {
        plan.usageError = "-o " + output + " must be an existing directory when several SOURCEs are given";
        return plan;
    }
    if (output.back() == '/') {
        plan.usageError = "-o " + output + " is not a directory";
        return plan;
    }
    plan.destinations.push_back(output);
    return plan;
}

std::string csvDestination(const std::string& planned)
{
    if (fs::path(planned).extension().empty())
        return planned + ".csv";
    return planned;
}

std::optional<std::string> existingDestinationText(const std::string& sourcePath, const std::string& destPath,
                                                   bool force)
{
    if (force || !nameExists(destPath) || isSameFile(sourcePath, destPath))
        return std::nullopt;
    return destPath + " exists already; use --force to replace it.";
}

} // namespace quillon::cli
