#include "app/cliutil/destinations.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "app/cliutil/programsink.h"
#include "files/fileerror.h"
#include "files/outputfile.h"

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

std::string beside(const std::string& source, std::string_view extension)
{
    return fs::path(source).replace_extension(extension).string();
}

} // namespace

OutputPlace resolveOutput(const std::optional<std::string>& output, bool folderWanted)
{
    OutputPlace place;
    if (!output)
        return place;
    place.path = *output;
    if (*output == Destination::kStandardOutput) {
        place.kind = OutputPlace::Kind::standardOutput;
        return place;
    }
    const bool slash = !output->empty() && output->back() == '/';
    if (isDirectory(*output)) {
        place.kind = OutputPlace::Kind::folder;
        return place;
    }
    // A name that ends in '/' is a folder: one that does not exist yet is made, so that
    // "-o reports/" works on the first run as on every later one.
    const std::string name = slash ? output->substr(0, output->find_last_not_of('/') + 1) : *output;
    if (!nameExists(name) && (slash || folderWanted)) {
        place.kind = OutputPlace::Kind::folder;
        place.toBeMade = true;
        return place;
    }
    if (slash) {
        place.usageError = "-o " + *output + " is not a directory";
        return place;
    }
    place.kind = OutputPlace::Kind::file;
    return place;
}

std::optional<std::string> makeOutputFolder(const OutputPlace& place, MadeFolders& made)
{
    if (place.kind != OutputPlace::Kind::folder || !place.toBeMade || isDirectory(place.path))
        return std::nullopt;
    std::string failed;
    if (const std::error_code error = made.make(place.path, failed))
        return "-o " + place.path + " cannot be created: " + error.message();
    return std::nullopt;
}

DestinationPlan planDestinations(const SourceSet& sources, const std::optional<std::string>& output,
                                 std::string_view extension, bool folderWanted)
{
    DestinationPlan plan;
    const std::vector<SourceItem>& items = sources.items;
    plan.output = resolveOutput(output, folderWanted || sources.anyFolder());
    const OutputPlace& place = plan.output;
    if (place.usageError) {
        plan.usageError = place.usageError;
        return plan;
    }
    switch (place.kind) {
    case OutputPlace::Kind::besideSources:
        for (const SourceItem& item : items)
            plan.destinations.push_back(beside(item.path, extension));
        return plan;
    case OutputPlace::Kind::standardOutput:
        if (sources.anyFolder())
            plan.usageError = "-o - writes one SOURCE to standard output; a folder was given";
        else if (items.size() > 1)
            plan.usageError = "-o - writes one SOURCE to standard output; several were given";
        else
            plan.destinations.assign(items.size(), place.path);
        return plan;
    case OutputPlace::Kind::folder:
        for (const SourceItem& item : items)
            plan.destinations.push_back((fs::path(place.path) / beside(item.mirrored, extension)).string());
        plan.makesFolders = sources.anyFolder();
        return plan;
    case OutputPlace::Kind::file: break;
    }
    if (sources.anyFolder())
        plan.usageError = "-o " + place.path + " must be a directory when a folder is given";
    else if (items.size() > 1)
        plan.usageError = "-o " + place.path + " must be an existing directory when several SOURCEs are given";
    else
        plan.destinations.push_back(place.path);
    return plan;
}

std::string destinationFor(const std::string& planned, std::string_view extension)
{
    if (planned == Destination::kStandardOutput)
        return planned;
    struct stat info {};
    if (::stat(planned.c_str(), &info) == 0) {
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino)
            return std::string(Destination::kStandardOutput);
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            return planned;
    }
    if (fs::path(planned).extension().empty())
        return planned + std::string(extension);
    return planned;
}

std::optional<std::string> existingDestinationText(const std::string& sourcePath, const std::string& destPath,
                                                   bool force)
{
    if (force || destPath == Destination::kStandardOutput || !nameExists(destPath) || isSameFile(sourcePath, destPath))
        return std::nullopt;
    struct stat info {};
    if (::stat(destPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return std::nullopt; // a terminal, a pipe or a device is written, not replaced
    return FileError(FileErrorKind::alreadyExists, destPath).message();
}

std::optional<std::string> RunOutputs::refusal(const std::string& source, const std::string& destPath) const
{
    const std::optional<FileIdentity> file = identityOf(destPath);
    if (!file)
        return std::nullopt;
    for (const Written& earlier : written_)
        if (earlier.file == *file)
            return destPath + " was written from " + escapedPath(earlier.source) + " in this run; " + source +
                   " is not exported over it.";
    return std::nullopt;
}

void RunOutputs::wrote(const std::string& source, const std::string& destPath)
{
    if (destPath == Destination::kStandardOutput)
        return;
    struct stat info {};
    if (::stat(destPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    written_.push_back({{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}, source, destPath});
}

std::optional<std::string> MadeFolders::makeFor(const std::string& destPath)
{
    const fs::path folder = fs::path(destPath).parent_path();
    if (folder.empty())
        return std::nullopt;
    std::string failed;
    if (const std::error_code error = make(folder.string(), failed))
        return FileError(fileErrorKindFromErrno(error.value()), failed).message();
    return std::nullopt;
}

std::error_code MadeFolders::make(const std::string& folder, std::string& failed)
{
    // "reports/" is the folder reports.
    const std::size_t end = folder.find_last_not_of('/');
    std::vector<fs::path> missing;
    for (fs::path at = fs::path(end == std::string::npos ? folder : folder.substr(0, end + 1));
         !at.empty() && !nameExists(at.string()); at = at.parent_path())
        missing.push_back(at);
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        std::error_code error;
        const bool created = fs::create_directory(*at, error);
        if (error) {
            removeEmpty(); // none of the path is left half made
            failed = at->string();
            return error;
        }
        if (created)
            made_.push_back(at->string());
    }
    return {};
}

void MadeFolders::removeEmpty() noexcept
{
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored); // removes a folder only when it is empty
    }
    made_.clear();
}

} // namespace quillon::cli
