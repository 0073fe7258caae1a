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

void ArgumentChooser::prepare(const std::string& sourcePath, const std::string& destPath)
{
    sourcePath_ = sourcePath;
    destPath_ = destPath;
}

std::optional<std::string> ArgumentChooser::chooseDestination(const DestinationRequest& request)
{
    std::string dest = destPath_;
    if (fs::path(dest).extension().empty())
        dest += "." + request.defaultExtension;
    if (request.confirmOverwrite && !force_ && nameExists(dest) && !isSameFile(sourcePath_, dest)) {
        sink_.showMessage(dest + " exists already; use --force to replace it.");
        return std::nullopt;
    }
    return dest;
}

} // namespace quillon::cli
