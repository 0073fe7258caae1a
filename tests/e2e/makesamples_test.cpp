// The sample maker's command line: its options are options, never the name of a folder to write.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/cliprocess.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The names in dir that a run left, its caught output streams aside.
std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    // Only the top level is listed, in no fixed order, and a folder counts as a name just as a
    // file does.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr")
            names.push_back(name);
    }
    return names;
}

TEST(MakeSamplesTest, HelpShowsTheUsageAndWritesNothing)
{
    // The shortened --he has to work like the full --help.
    for (const std::string help : {"--help", "-h", "--he"}) {
        // A new folder for each spelling, so that a file left by one run cannot be blamed on the
        // next.
        ScratchDir scratch;
        const RunResult result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), {help});
        EXPECT_EQ(result.exitStatus, 0) << help;
        EXPECT_EQ(result.err, "") << help;
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // output begins with the usage line.
        EXPECT_EQ(result.out.rfind("Usage: quillon-make-samples DIR\n", 0), 0u) << help;
        EXPECT_NE(result.out.find("Exit status:"), std::string::npos) << help;
        EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{}) << help;
    }
}

TEST(MakeSamplesTest, UsageErrorsAreRefusedWithStatusTwoAndWriteNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The rows with an unknown or valued option also give a folder, so the option is the only
    // thing wrong. With --bogus=1 the message names the option without its value.
    const std::vector<Case> cases = {
        {{"--bogus", "out"}, "unknown option --bogus"},
        {{"--bogus=1", "out"}, "unknown option --bogus"},
        {{"-x", "out"}, "unknown option -x"},
        {{"--check=yes", "out"}, "--check takes no value"},
        {{}, "no DIR given"},
        {{"--check"}, "no DIR given"},
        {{"out", "more"}, "one DIR only, not 2"},
        {{"--check", "--comparison", "out"}, "--check and --comparison go one at a time"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const RunResult result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), c.arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        // The whole stream is compared: one message and the hint, with nothing before, between or
        // after them.
        EXPECT_EQ(result.err, "quillon-make-samples: " + c.message +
                                  "\nTry 'quillon-make-samples --help' for more information.\n");
        EXPECT_EQ(result.out, "") << c.message;
        // Several rows name out, so an empty folder here shows that the arguments are judged
        // before any folder is made.
        EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{}) << c.message;
    }
}

TEST(MakeSamplesTest, WritesTheSamplesAndChecksThemInAnyOrderOfItsArguments)
{
    ScratchDir scratch;
    RunResult result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), {"out"});
    // Everything below works on this folder, so the test stops here if it was not made.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(namesIn(scratch.file("out")).empty());
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--check", "out"}, {"out", "--check"}}) {
        result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), arguments);
        EXPECT_EQ(result.exitStatus, 0) << arguments.front() << " " << result.err;
    }
    // A changed sample fails the check.
    const std::string changed = scratch.file("out/" + namesIn(scratch.file("out")).front());
    // Whichever name is listed first will do, as the check has to notice a change in any sample.
    writeText(changed, "not a recording");
    result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), {"--check", "out"});
    // A difference gives status 1, which keeps it apart from the 2 of a usage error.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("differs from what the generator makes"), std::string::npos) << result.err;
    // After "--", a name that looks like an option is a folder's.
    result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), {"--", "--help"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Status 0 alone would prove little, because showing the help also ends with 0; the folder
    // shows that the name was taken as DIR.
    EXPECT_TRUE(fs::is_directory(scratch.file("--help")));
}

TEST(MakeSamplesTest, AFolderThatCannotBeMadeIsAMessageNotACrash)
{
    ScratchDir scratch;
    // A regular file where the parent folder should be makes the creation fail whatever rights the
    // user has.
    writeText(scratch.file("file"), "in the way");
    const RunResult result = runProgram(QUILLON_SAMPLES_BINARY, scratch.path(), {"file/out"});
    // The command line itself is well formed, so the status is 1 and not 2.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("quillon-make-samples: ", 0), 0u) << result.err;
}

} // namespace
} // namespace quillon
