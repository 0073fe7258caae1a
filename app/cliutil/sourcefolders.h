#pragma once

// The sources of a command line with every folder among them opened up: the recordings of the
// handheld in it and in its subfolders, told by their headers, in name order.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

// One source of a run.
struct SourceItem {
    // The path of the recording: as given, or the folder as given joined with its place in it.
    std::string path;
    // Its place under -o DIR: its path inside the folder it was found in, or its file name.
    std::string mirrored;
    // A folder that could not be read, or one that holds no recording: the message to show,
    // and nothing to do.
    std::optional<std::string> problem;
};

struct SourceSet {
    std::vector<SourceItem> items;
    std::size_t folders = 0;       // the folders among the sources given
    bool anyFolder() const noexcept { return folders != 0; }
    std::size_t otherPrograms = 0; // Palm databases of other programs passed over
    std::size_t otherHandheld = 0; // databases of the handheld that are no recordings
};

// Opens up the folders among given; every other source stays as it is, to be refused by the
// command that reads it. In a folder, a file is taken when its header is that of a recording
// (the maker's creator, a format the handheld writes, a kind of recording); a file that cannot
// be read is taken too, so that its failure is told; everything else is passed over, and Palm
// databases are counted. Links are followed; each folder is walked once, whatever links lead
// to it, so links that loop end. A file reached by two names is a source under each, as it
// would be when both were named on the command line.
SourceSet gatherSources(const std::vector<std::string>& given);

// The one note of what was passed over, or nothing when nothing was counted.
std::optional<std::string> skippedNote(const SourceSet& sources);

} // namespace quillon::cli
