// The text index: one line for each recording, whatever its path, titles and messages hold.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/index.h"

namespace quillon::analysis {
namespace {

IndexEntry readEntry(std::string source, std::vector<std::string> titles)
{
    IndexEntry entry;
    entry.source = std::move(source);
    entry.read = true;
    entry.titles = std::move(titles);
    return entry;
}

IndexEntry unreadEntry(std::string source, std::string message)
{
    IndexEntry entry;
    entry.source = std::move(source);
    entry.messages = {std::move(message)};
    return entry;
}

// A line break or escape byte from a path or a recording is shown escaped, so that each
// recording keeps its one line and nothing reaches a terminal as a control sequence; the
// historic messages' own line breaks become a blank.
TEST(IndexTextTest, EachRecordingIsOneLineWithItsControlBytesEscaped)
{
    struct Case {
        const char* what;
        IndexEntry entry;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"plain", readEntry("garage/a.pdb", {"Pull 1", "", "3rd"}),
         "garage/a.pdb: no date, Dyno run, Pull 1, 3rd\n"},
        {"titles", readEntry("a.pdb", {"Car\nB", "x\x1b[2J"}),
         "a.pdb: no date, Dyno run, Car\\nB, x\\033[2J\n"},
        {"path", readEntry("a\rb.pdb", {}), "a\\rb.pdb: no date, Dyno run\n"},
        {"unread", unreadEntry("bad\nname.pdb", "The file is\nshort.\x07"),
         "bad\\nname.pdb: The file is short.\\007\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexText({c.entry}), c.line) << c.what;
}

} // namespace
} // namespace quillon::analysis
