#include "app/cliutil/sourcefolders.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "files/fileerror.h"
#include "files/fileidentity.h"
#include "files/inputfile.h"
#include "recording/db.h"
#include "recording/recognise.h"

namespace quillon::cli {

namespace fs = std::filesystem;

namespace {

std::string countText(std::size_t count, const char* one, const char* several)
{
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

// Walks one folder given on the command line.
class FolderWalk {
public:
    FolderWalk(SourceSet& set, std::set<FileIdentity>& visited) : set_(set), visited_(visited)
    {
    }

    void walk(const fs::path& folder, const fs::path& inside)
    {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) {
            problem(folder, error);
            return;
        }
        std::vector<fs::path> names;
        for (const fs::directory_entry& entry : entries)
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names)
            visit(folder / name, inside / name);
    }

private:
    void visit(const fs::path& path, const fs::path& inside)
    {
        std::error_code error;
        const fs::file_status status = fs::status(path, error); // through links
        if (error)
            return; // a link that leads nowhere
        const std::optional<FileIdentity> identity = identityOf(path);
        if (!identity || (!fs::is_directory(status) && !fs::is_regular_file(status)))
            return; // pipes, devices and sockets are not read: opening a pipe could wait for ever
        if (fs::is_directory(status)) {
            if (visited_.insert(*identity).second)
                walk(path, inside);
            return;
        }
        switch (classify(path)) {
        case FoundFile::recording:
            set_.items.push_back({path.string(), inside.string(), std::nullopt});
            break;
        case FoundFile::otherPalmDatabase: ++set_.otherPrograms; break;
        case FoundFile::otherHandheldDatabase: ++set_.otherHandheld; break;
        case FoundFile::other: break;
        }
    }

    // A file that cannot be opened counts as a recording: what it is cannot be told, and its
    // export then says why it was not read.
    static FoundFile classify(const fs::path& path)
    {
        try {
            InputFile file(path.string());
            std::array<std::uint8_t, kPdbHeaderSize> header{};
            const std::size_t count = file.readAt(0, header.data(), header.size());
            std::error_code error;
            const std::uintmax_t size = fs::file_size(path, error);
            return classifyFile(header.data(), count, error ? count : size);
        } catch (const FileError&) {
            return FoundFile::recording;
        }
    }

    void problem(const fs::path& folder, const std::error_code& error)
    {
        set_.items.push_back({folder.string(),
                              {},
                              FileError(fileErrorKindFromErrno(error.value()), folder.string()).message()});
    }

    SourceSet& set_;
    std::set<FileIdentity>& visited_;
};

} // namespace

SourceSet gatherSources(const std::vector<std::string>& given)
{
    SourceSet set;
    std::set<FileIdentity> visited;
    for (const std::string& source : given) {
        std::error_code error;
        if (!fs::is_directory(source, error)) {
            set.items.push_back({source, fs::path(source).filename().string(), std::nullopt});
            continue;
        }
        ++set.folders;
        const std::optional<FileIdentity> identity = identityOf(source);
        if (identity && !visited.insert(*identity).second)
            continue; // the same folder named twice, or inside one named before
        const std::size_t before = set.items.size();
        FolderWalk(set, visited).walk(source, {});
        if (set.items.size() == before)
            set.items.push_back({source, {}, "No recordings of the handheld were found in " + source + "."});
    }
    return set;
}

std::optional<std::string> skippedNote(const SourceSet& sources)
{
    std::string counted;
    if (sources.otherPrograms != 0)
        counted =
            countText(sources.otherPrograms, "database of another program", "databases of other programs");
    if (sources.otherHandheld != 0)
        counted += (counted.empty() ? "" : " and ") + countText(sources.otherHandheld,
                                                                "other database of the handheld",
                                                                "other databases of the handheld");
    if (counted.empty())
        return std::nullopt;
    return counted + " skipped";
}

} // namespace quillon::cli
