#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/cliutil/sourcefolders.h"
#include "files/fileidentity.h"

namespace quillon::cli {

// What -o names, told by looking only: nothing is made while a run is being planned.
struct OutputPlace {
    enum class Kind { besideSources, standardOutput, folder, file };
    Kind kind = Kind::besideSources;
    std::string path; // as given
    // A folder that does not exist yet, made (parents included) when the run is about to
    // write into it.
    bool toBeMade = false;
    std::optional<std::string> usageError;
};

// No -o: beside the sources; "-": standard output; an existing directory, a name ending in '/'
// that does not exist, or (when folderWanted: the run writes several files into one folder)
// any name that does not exist: a folder; a name ending in '/' that is a file is refused;
// anything else is a file.
OutputPlace resolveOutput(const std::optional<std::string>& output, bool folderWanted);

class MadeFolders;

// Makes the folder of a place to be made, parents included, remembered in made so that the run
// can remove them again (made.removeEmpty()) when it wrote nothing into them; the usage error
// when it cannot be made, and then nothing of it is left made.
std::optional<std::string> makeOutputFolder(const OutputPlace& place, MadeFolders& made);

// The destination of every source, in order, or the usage error that forbids the export.
struct DestinationPlan {
    std::vector<std::string> destinations;
    std::optional<std::string> usageError;
    OutputPlace output;
    // The folders of the destinations are made where they do not exist yet (-o DIR with a
    // folder among the sources).
    bool makesFolders = false;
};

// Without -o each source goes beside itself with its extension replaced by extension (".csv");
// -o naming a folder puts every output into it under the same name, and the recordings found
// in a folder under their places in it; "-o -" is standard output, for one source that is no
// folder; -o naming anything else is the one destination of a single source. folderWanted: -o
// names a folder even when no folder is among the sources (--index). A folder to be made is
// made by makeOutputFolder when the run starts to write.
DestinationPlan planDestinations(const SourceSet& sources, const std::optional<std::string>& output,
                                 std::string_view extension, bool folderWanted = false);

// The file an export writes for a planned destination: a name without extension gets
// extension, as the save dialog adds it; standard output, an existing destination that is no
// regular file (a terminal, a pipe, a device) and the very file that standard output is are
// used as they are ("-" for the last).
std::string destinationFor(const std::string& planned, std::string_view extension);

// Without --force, the text that refuses a destination that exists already (as the save
// dialog would have asked first); nothing when the export may go ahead. A destination that is
// the source itself is let through, for the Export command to refuse.
std::optional<std::string> existingDestinationText(const std::string& sourcePath, const std::string& destPath,
                                                   bool force);

// The files that one run has written, so that no source of the run replaces the output of an
// earlier one.
class RunOutputs {
public:
    // The text that refuses destPath for source when an earlier source of this run wrote it.
    std::optional<std::string> refusal(const std::string& source, const std::string& destPath) const;
    // Remembers that source was exported to destPath (when it is a file that exists).
    void wrote(const std::string& source, const std::string& destPath);

private:
    struct Written {
        FileIdentity file;
        std::string source;
        std::string destPath;
    };
    std::vector<Written> written_;
};

// The folders made for one destination, deepest last.
class MadeFolders {
public:
    // Makes the folders that lead to destPath and do not exist yet; the failure's message when
    // one cannot be made.
    std::optional<std::string> makeFor(const std::string& destPath);
    // Makes folder and those that lead to it that do not exist yet. On a failure, what was made
    // is removed again and the error is given with the folder that could not be made.
    std::error_code make(const std::string& folder, std::string& failed);
    // Removes the folders made, deepest first, as far as they are empty.
    void removeEmpty() noexcept;

private:
    std::vector<std::string> made_;
};

} // namespace quillon::cli
