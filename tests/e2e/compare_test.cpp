// quillon-report --compare as a user runs it: where the comparison goes, which vehicle file goes
// with which recording, and what is refused, with its message and exit status.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/cliprocess.h"
#include "tests/paramname.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"

namespace quillon {
namespace {

using namespace testsupport;
using nlohmann::json;

class CompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        steadyRampRecording({"Coupe", "Before", "", "", ""}).writeTo(scratch.file("before.pdb"));
        steadyRampRecording({"Coupe", "After", "", "", ""}).writeTo(scratch.file("after.pdb"));
        steadyAccelerationRecording({"Coupe", "Run", "", "", ""}).writeTo(scratch.file("run.pdb"));
        writeCar("light.json", 1000);
        writeCar("heavy.json", 2000);
    }
    void writeCar(const std::string& name, double massKg)
    {
        std::ofstream(scratch.file(name))
            << json{{"mass", massKg}, {"tyre", "205/55R16"}, {"gear", 1.3}, {"final-drive", 4}}.dump();
    }
    RunResult run(const std::vector<std::string>& arguments)
    {
        return runProgram(QUILLON_REPORT_BINARY, scratch.path(), arguments, RunSetup{});
    }
    bool exists(const std::string& name) { return std::filesystem::exists(scratch.file(name)); }

    ScratchDir scratch;
};

TEST_F(CompareTest, GoesBesideTheFirstRecordingAndReplacesOnlyWithForce)
{
    const RunResult first = run({"--compare", "--vehicle", "light.json", "before.pdb", "after.pdb"});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ASSERT_TRUE(exists("before-compare.html"));
    std::ifstream page(scratch.file("before-compare.html"));
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Comparison of 2 dyno runs"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);

    const RunResult again = run({"--compare", "--vehicle", "light.json", "before.pdb", "after.pdb"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.err,
        "quillon-report: before.pdb: before-compare.html exists already; use --force to replace it.\n");
    EXPECT_EQ(
        run({"--compare", "--force", "--vehicle", "light.json", "before.pdb", "after.pdb"}).exitStatus, 0);

    const RunResult text = run({"--compare", "--format", "text", "-o", "out/", "before.pdb", "after.pdb"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(exists("out/before-compare.txt"));
}

TEST_F(CompareTest, EachVehicleFileGoesWithItsRecording)
{
    // The same ramp with twice the mass takes twice the power.
    const RunResult result = run({"--compare", "--format", "json", "-o", "-", "--vehicle", "light.json",
        "before.pdb", "--vehicle", "heavy.json", "after.pdb"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const json document = json::parse(result.out);
    const json& power = document["dyno"]["peakPower"]["wheelKw"];
    ASSERT_TRUE(power[0].is_number() && power[1].is_number());
    EXPECT_NEAR(power[1].get<double>() / power[0].get<double>(), 2, 0.02);

    const RunResult one = run(
        {"--compare", "--format", "json", "-o", "-", "--vehicle", "heavy.json", "before.pdb", "after.pdb"});
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_DOUBLE_EQ(json::parse(one.out)["dyno"]["meanDifferenceKw"][1].get<double>(), 0);
}

TEST_F(CompareTest, RefusesWhatCannotBeCompared)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string err;
    };
    const Case cases[] = {
        {"one recording", {"before.pdb"}, 2,
            "quillon-report: A comparison needs at least 2 recordings; 1 was given.\n"
            "Try 'quillon-report --help' for more information.\n"},
        {"seven recordings", std::vector<std::string>(7, "before.pdb"), 2,
            "quillon-report: A comparison takes at most 6 recordings; 7 were given: compare them in smaller "
            "groups.\n"
            "Try 'quillon-report --help' for more information.\n"},
        {"vehicle files that do not pair",
            {"--vehicle", "light.json", "--vehicle", "heavy.json", "before.pdb", "after.pdb", "before.pdb"},
            2,
            "quillon-report: --vehicle is given once for every recording compared, or once for them all: 2 "
            "vehicle "
            "files for 3 recordings\nTry 'quillon-report --help' for more information.\n"},
        {"mixed kinds", {"before.pdb", "run.pdb"}, 1,
            "quillon-report: Only recordings of one kind can be compared: before.pdb is a dyno run, run.pdb "
            "is an "
            "acceleration run.\n"},
        {"a missing recording", {"before.pdb", "gone.pdb"}, 1, ""},
        {"one of the recordings as the destination", {"-o", "after.pdb", "before.pdb", "after.pdb"}, 1,
            "quillon-report: before.pdb: after.pdb exists already; use --force to replace it.\n"},
        {"one of the recordings as the destination, forced",
            {"-f", "-o", "after.pdb", "before.pdb", "after.pdb"}, 1,
            "quillon-report: after.pdb: The destination after.pdb is the recording being reported on; choose "
            "another "
            "file for the report.\n"},
    };
    const auto size = std::filesystem::file_size(scratch.file("after.pdb"));
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--compare"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name << ": " << result.err;
        if (!c.err.empty())
            EXPECT_EQ(result.err, c.err) << c.name;
        else
            EXPECT_EQ(result.err.rfind("quillon-report: gone.pdb: ", 0), 0u) << c.name << ": " << result.err;
        EXPECT_FALSE(exists("before-compare.html")) << c.name;
    }
    EXPECT_EQ(std::filesystem::file_size(scratch.file("after.pdb")), size);
}

// A folder stands for the recordings in it (told by their headers, in name order, subfolders
// included), as in every other SOURCE place; the count and the kind are checked on what was
// found, with the messages of recordings named one by one.
struct FolderCompareCase {
    std::string name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::vector<std::string> compared; // the sources of the comparison, in order
    std::string err;
};

class CompareFolderTest : public CompareTest, public ::testing::WithParamInterface<FolderCompareCase> {
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        std::filesystem::create_directories(scratch.file("pulls/old"));
        std::filesystem::create_directories(scratch.file("empty"));
        std::filesystem::create_directories(scratch.file("many"));
        std::filesystem::create_directories(scratch.file("mixed"));
        steadyRampRecording({"Coupe", "Tuned", "", "", ""}).writeTo(scratch.file("pulls/2 tuned.pdb"));
        steadyRampRecording({"Coupe", "Stock", "", "", ""}).writeTo(scratch.file("pulls/1 stock.pdb"));
        steadyRampRecording({"Coupe", "Older", "", "", ""}).writeTo(scratch.file("pulls/old/0 first.pdb"));
        writeText(scratch.file("pulls/notes.pdb"), "not a recording\n");
        // A memo database of another program: type DATA, creator memo.
        PdbBuilder().name("MemoDB").version(0).type(0x44415441).creator(0x6D656D6F).addRecord(Bytes(40, 0x11))
            .writeTo(scratch.file("pulls/memos.pdb"));
        for (int i = 0; i < 7; ++i)
            steadyRampRecording({"Coupe", "Pull", "", "", ""}).writeTo(scratch.file("many/" + std::to_string(i) + ".pdb"));
        steadyRampRecording({"Coupe", "Pull", "", "", ""}).writeTo(scratch.file("mixed/a.pdb"));
        steadyAccelerationRecording({"Coupe", "Run", "", "", ""}).writeTo(scratch.file("mixed/b.pdb"));
    }
};

TEST_P(CompareFolderTest, TakesTheRecordingsInTheFolder)
{
    const FolderCompareCase& c = GetParam();
    std::vector<std::string> arguments{"--compare", "--format", "json", "-o", "-"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.err, c.err);
    std::vector<std::string> compared;
    if (!result.out.empty()) {
        const json document = json::parse(result.out);
        for (const json& recording : document["recordings"])
            compared.push_back(recording["source"]);
    }
    EXPECT_EQ(compared, c.compared);
}

const std::string kUsageHint = "Try 'quillon-report --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Folders, CompareFolderTest,
    ::testing::Values(
        FolderCompareCase{"AFolderInNameOrderWithItsSubfolders",
                          {"pulls"},
                          0,
                          {"pulls/1 stock.pdb", "pulls/2 tuned.pdb", "pulls/old/0 first.pdb"},
                          "quillon-report: 1 database of another program skipped\n"},
        FolderCompareCase{"ARecordingBeforeAFolder",
                          {"before.pdb", "pulls/old"},
                          0,
                          {"before.pdb", "pulls/old/0 first.pdb"},
                          ""},
        FolderCompareCase{"AFolderOfMixedKinds",
                          {"mixed"},
                          1,
                          {},
                          "quillon-report: Only recordings of one kind can be compared: mixed/a.pdb is a dyno run, "
                          "mixed/b.pdb is an acceleration run.\n"},
        FolderCompareCase{"AFolderOfTooMany",
                          {"many"},
                          2,
                          {},
                          "quillon-report: A comparison takes at most 6 recordings; 7 were found in the folder "
                          "given: compare them in smaller groups.\n" +
                              kUsageHint},
        FolderCompareCase{"AnEmptyFolderAddsNothing",
                          {"before.pdb", "empty"},
                          2,
                          {},
                          "quillon-report: empty: No recordings of the handheld were found in empty.\n"
                          "quillon-report: A comparison needs at least 2 recordings; 1 was found in the 2 "
                          "sources given.\n" +
                              kUsageHint},
        FolderCompareCase{"AnEmptyFolderAlone",
                          {"empty"},
                          2,
                          {},
                          "quillon-report: empty: No recordings of the handheld were found in empty.\n"
                          "quillon-report: A comparison needs at least 2 recordings; none was found in the "
                          "folder given.\n" +
                              kUsageHint},
        FolderCompareCase{"AFolderOfOne",
                          {"pulls/old"},
                          2,
                          {},
                          "quillon-report: A comparison needs at least 2 recordings; 1 was found in the folder "
                          "given.\n" +
                              kUsageHint},
        FolderCompareCase{"TwoFoldersOfOne",
                          {"pulls/old", "empty"},
                          2,
                          {},
                          "quillon-report: empty: No recordings of the handheld were found in empty.\n"
                          "quillon-report: A comparison needs at least 2 recordings; 1 was found in the 2 "
                          "folders given.\n" +
                              kUsageHint}),
    test::ParamName());

} // namespace
} // namespace quillon
