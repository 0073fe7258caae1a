// -o naming a folder, as each program that writes into one takes it: the export, the reports,
// the index and the comparison resolve it the same way, with the same messages, make it only
// once nothing stands in the way of writing, and leave nothing half made when it cannot be.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/cliprocess.h"
#include "tests/paramname.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// One program's way of writing into -o: its binary and the arguments before -o.
struct Writer {
    std::string name;
    std::string binary;
    std::vector<std::string> before;
    std::string program; // as its messages name it
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"Export", QUILLON_EXPORT_BINARY, {}, "quillon-export"},
        {"Report", QUILLON_REPORT_BINARY, {}, "quillon-report"},
        {"Index", QUILLON_REPORT_BINARY, {"--index"}, "quillon-report"},
        {"Compare", QUILLON_REPORT_BINARY, {"--compare"}, "quillon-report"},
    };
    return all;
}

struct OutputCase {
    std::string name;
    std::string output;
    int exitStatus;
    // The message after "PROGRAM: "; empty for none.
    std::string message;
    // Names that must exist afterwards, and names that must not.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

struct OutputParam {
    Writer writer;
    OutputCase c;
};

class OutputFolderTest : public ::testing::TestWithParam<OutputParam> {
protected:
    void SetUp() override
    {
        steadyRampRecording({"Coupe", "Before", "", "", ""}).writeTo(scratch.file("before.pdb"));
        steadyRampRecording({"Coupe", "After", "", "", ""}).writeTo(scratch.file("after.pdb"));
        writeText(scratch.file("plain"), "x");
    }
    ScratchDir scratch;
};

TEST_P(OutputFolderTest, IsResolvedAndMadeAsByEveryOtherProgram)
{
    const Writer& writer = GetParam().writer;
    const OutputCase& c = GetParam().c;
    std::vector<std::string> arguments = writer.before;
    arguments.insert(arguments.end(), {"-o", c.output, "before.pdb", "after.pdb"});
    const RunResult result = runProgram(writer.binary, scratch.path(), arguments, RunSetup{});
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    const std::string usage = c.exitStatus == 2 ? "Try '" + writer.program + " --help' for more information.\n" : "";
    EXPECT_EQ(result.err, c.message.empty() ? "" : writer.program + ": " + c.message + "\n" + usage);
    for (const std::string& name : c.present)
        EXPECT_TRUE(fs::is_directory(scratch.file(name))) << name;
    for (const std::string& name : c.absent)
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.file(name)))) << name;
    EXPECT_TRUE(fs::is_regular_file(scratch.file("plain")));
}

std::vector<OutputParam> outputParams()
{
    const std::string tooLong(300, 'n');
    const std::vector<OutputCase> cases = {
        {"AFolderEndingInASlashIsMadeWithItsParents", "new/deeper/", 0, "", {"new/deeper"}, {}},
        {"AnExistingFolderIsUsed", ".", 0, "", {"."}, {}},
        {"ASlashAfterAFileIsRefused", "plain/", 2, "-o plain/ is not a directory", {}, {"plain/x"}},
        {"AFolderThatCannotBeMadeLeavesNothingMade", "new/" + tooLong + "/", 2,
         "-o new/" + tooLong + "/ cannot be created: File name too long", {}, {"new"}},
        {"AFolderUnderAFileCannotBeMade", "plain/deeper/", 2, "-o plain/deeper/ cannot be created: Not a directory",
         {}, {}},
    };
    std::vector<OutputParam> params;
    for (const Writer& writer : writers())
        for (const OutputCase& c : cases) {
            OutputParam param{writer, c};
            param.c.name = writer.name + c.name;
            params.push_back(param);
        }
    return params;
}

struct ParamCaseName {
    std::string operator()(const ::testing::TestParamInfo<OutputParam>& info) const { return info.param.c.name; }
};

INSTANTIATE_TEST_SUITE_P(Programs, OutputFolderTest, ::testing::ValuesIn(outputParams()), ParamCaseName());

class OutputFolderPlanTest : public ::testing::Test {
protected:
    ScratchDir scratch;
};

// A run refused while it is still being planned makes no folder.
TEST_F(OutputFolderPlanTest, AUsageErrorMakesNoFolder)
{
    steadyRampRecording({"Coupe", "Index", "", "", ""}).writeTo(scratch.file("index.pdb"));
    struct Refused {
        std::string binary;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {QUILLON_REPORT_BINARY, {"--index", "-o", "site/", "index.pdb"},
         "quillon-report: the report of index.pdb would be the index site/index.html\n"},
        {QUILLON_REPORT_BINARY, {"--compare", "-o", "site/", "index.pdb"},
         "quillon-report: A comparison needs at least 2 recordings; 1 was given.\n"},
        {QUILLON_EXPORT_BINARY, {"-o", "site/", "--layout", "nonsense", "index.pdb"}, ""},
    };
    for (const Refused& run : refused) {
        const RunResult result = runProgram(run.binary, scratch.path(), run.arguments, RunSetup{});
        EXPECT_EQ(result.exitStatus, 2) << run.arguments.front();
        if (!run.message.empty()) {
            EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), run.message);
        }
        EXPECT_FALSE(fs::exists(scratch.file("site"))) << run.arguments.front();
    }
}

// A folder made for a run's outputs that none went into is removed again at the end: a run
// that wrote nothing leaves nothing behind. (The index is written whatever its reports do.)
class OutputFolderCleanupTest : public ::testing::TestWithParam<Writer> {
protected:
    ScratchDir scratch;
};

TEST_P(OutputFolderCleanupTest, ARunThatWritesNothingLeavesNoFolder)
{
    const Writer& writer = GetParam();
    std::vector<std::string> arguments = writer.before;
    // Recordings that are not there: nothing to write.
    arguments.insert(arguments.end(), {"-o", "new/deeper/", "gone.pdb", "lost.pdb"});
    const RunResult result = runProgram(writer.binary, scratch.path(), arguments, RunSetup{});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("gone.pdb was not found."), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(scratch.file("new"))) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputFolderCleanupTest,
                         ::testing::Values(writers()[0], writers()[1], writers()[3]), test::ParamName());

} // namespace
} // namespace quillon
