// The real quillon-export binary on generated recordings: its files, standard error and exit
// status.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/cliprocess.h"
#include "tests/e2e/examples.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using namespace testsupport;

// The program runs in dir, which is why arguments and expected messages can use bare file names.
// inChild is passed on for setup that must touch the child process alone, such as a resource
// limit.
RunResult runExport(const std::string& dir, const std::vector<std::string>& arguments,
                    const std::function<void()>& inChild = {})
{
    return runProgram(QUILLON_EXPORT_BINARY, dir, arguments, inChild);
}

const std::string kDynoExample = kExampleDynoCsv;
// One title line from the five app info texts, one line of column heads, then a line per record,
// with CRLF ends. The record in accelExample() holds 0x78 = 120 and 0x01F4 = 500 ticks; at 100
// ticks per second that is 5000 ms.
const std::string kAccelExample = "A,B,C,D,E\r\nSample,Speed (km/hr),Time (mS)\r\n1,120,5000\r\n";

Bytes dynoExample()
{
    return exampleDynoRun();
}

Bytes accelExample()
{
    return PdbBuilder()
        .type(4)
        .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
        .addRecord({0x78, 0xFF, 0x00, 0x00, 0x01, 0xF4})
        .build();
}

// A CAN answer of engine speed, vehicle speed, coolant temperature, engine speed, vehicle
// speed and coolant temperature in three frames: the first ends one live-data log, the other
// two begin the next.
const std::string kLiveTitles = "A,B,C,D,E\r\nSample,PID,Value Metric,Value English\r\n";

// The 15 bytes split as 6, 7 and 2. The first frame already holds two complete values, but no row
// for them may appear until the rest has come. Of the expected rows, PID 12 is 0x1AF8 / 4 = 1726,
// PID 13 is 0x64 = 100 km/h or 62 mph, and PID 5 is 0x7B - 40 = 83 degrees C or 181 F.
std::vector<Bytes> liveAnswerFrames()
{
    return canMultiFrame({0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x64, 0x05, 0x7B, 0x0C, 0x0F, 0xA0, 0x0D, 0x32, 0x05, 0x00});
}

// The VPW sample is a complete answer and gives the one row of this log, 1,13,1,1. The CAN frame
// after it leaves an unfinished answer behind.
Bytes liveHead()
{
    return liveDataRecording({"A", "B", "C", "D", "E"}, {vpwSample({0x41, 0x0D, 0x01}), liveAnswerFrames()[0]}).build();
}

// Without the first frame these two can't be decoded: exported alone, the log gives its titles and
// no rows; after liveHead() in the same run it gives six.
Bytes liveTail()
{
    return liveDataRecording({"A", "B", "C", "D", "E"}, {liveAnswerFrames()[1], liveAnswerFrames()[2]}).build();
}

struct CliCase {
    // Doubles as the test's name in GoogleTest, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::map<std::string, Bytes> recordings; // written into the directory first
    std::vector<std::string> arguments;
    // The table uses 0 when no message was shown, 1 when one was, and 2 for wrong usage, where
    // nothing is exported.
    int exitStatus;
    std::string err;
    // Files afterwards: their whole text, or nothing when they must not exist.
    std::map<std::string, std::optional<std::string>> files;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes of the recordings.
void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.name;
}


const std::string kOlderFormat =
    "quillon-export: o.pdb: This PDB file is stored in an older format. Please open and close the file \n"
    "on the Palm, then re-HotSync to automatically up-convert to the new format.\n";

std::vector<CliCase> cliCases()
{
    const Bytes dyno = dynoExample();
    const Bytes accel = accelExample();
    // An app info ID of 0 draws two messages, with and without an exclamation mark. The CSV still
    // gets an empty title line and its column heads, but no row for the record.
    const Bytes noAppInfo = PdbBuilder().type(1).appInfoID(0).addRecord(powerTorqueRecord(1, 1)).build();
    // Creator and version would both be refused. The creator is reported first and ends the
    // checks, so a single message is expected.
    const Bytes foreign = PdbBuilder().creator(0x41424344).version(30003).build();
    const Bytes older = PdbBuilder().version(30004).build();
    const Bytes typeThree = PdbBuilder().type(3).build();
    // Tick values 40 and 42 at 100 per second become 400 and 420 ms. The expected rows run
    // backwards through the records: the received frame, added last, is row 1. At 1001 ticks per
    // second the export stops at the time column, leaving the row begun as 1,9, in the file.
    auto frameLog = [](std::uint16_t ticksPerSecond, std::size_t frames) {
        PdbBuilder builder;
        builder.type(kComLogType).appInfo(comLogAppInfoBlock("Scan", ticksPerSecond));
        if (frames > 0)
            builder.addRecord(comLogRecord(true, 40, {0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x0D}));
        if (frames > 1)
            builder.addRecord(comLogRecord(false, 42, {0x2D, 0x88, 0x07, 0xE8, 0x00, 0x03, 0x41, 0x0D, 0x32}));
        return builder.build();
    };
    const std::string frameLogHeader = "Sample,Bytes,Time (mS),Message (hex),Send/Recv\r\n";
    // Names are relative to the scratch folder, and outdir is there in every case because the test
    // makes it. A file mapped to nullopt shows that output did not land in another plausible
    // place, or that a refused run wrote nothing. Usage errors are found before a source is
    // exported, so with status 2 no CSV appears, even for good sources. The live-data pair relies
    // on the decoder keeping an open answer from one source to the next within a run; a new
    // process starts without it.
    return {
        {"DefaultDestinationBesideTheSource", {{"run.pdb", dyno}}, {"run.pdb"}, 0, "", {{"run.csv", kDynoExample}}},
        {"DestinationWithoutExtensionGetsCsv", {{"accel.pdb", accel}}, {"-o", "out", "accel.pdb"}, 0, "",
         {{"out.csv", kAccelExample}, {"out", std::nullopt}, {"accel.csv", std::nullopt}}},
        {"DestinationWithItsOwnExtension", {{"accel.pdb", accel}}, {"accel.pdb", "-o", "out.txt"}, 0, "",
         {{"out.txt", kAccelExample}}},
        {"LongOutputOption", {{"accel.pdb", accel}}, {"--output=x.csv", "accel.pdb"}, 0, "", {{"x.csv", kAccelExample}}},
        {"SourceWithoutExtension", {{"pull", dyno}}, {"pull"}, 0, "", {{"pull.csv", kDynoExample}}},
        {"SeveralSourcesEachBesideItself", {{"a.pdb", dyno}, {"b.pdb", accel}}, {"a.pdb", "b.pdb"}, 0, "",
         {{"a.csv", kDynoExample}, {"b.csv", kAccelExample}}},
        {"SeveralSourcesIntoADirectory", {{"a.pdb", dyno}, {"b.pdb", accel}}, {"-o", "outdir", "a.pdb", "b.pdb"}, 0,
         "", {{"outdir/a.csv", kDynoExample}, {"outdir/b.csv", kAccelExample}, {"a.csv", std::nullopt}}},
        {"ADirectoryEndingInASlashIsMadeWhenMissing", {{"a.pdb", dyno}, {"b.pdb", accel}},
         {"-o", "new/deeper/", "a.pdb", "b.pdb"}, 0, "",
         {{"new/deeper/a.csv", kDynoExample}, {"new/deeper/b.csv", kAccelExample}, {"a.csv", std::nullopt}}},
        {"OneSourceIntoADirectoryEndingInASlash", {{"a.pdb", dyno}}, {"-o", "made/", "a.pdb"}, 0, "",
         {{"made/a.csv", kDynoExample}, {"made.csv", std::nullopt}}},
        {"ASlashAfterTheNameOfAFileIsAUsageError", {{"a.pdb", dyno}, {"plain", Bytes{'x'}}},
         {"-o", "plain/", "a.pdb"}, 2,
         "quillon-export: -o plain/ is not a directory\nTry 'quillon-export --help' for more information.\n",
         {{"plain", "x"}, {"a.csv", std::nullopt}}},
        {"SeveralSourcesNeedADirectory", {{"a.pdb", dyno}, {"b.pdb", accel}}, {"-o", "out.csv", "a.pdb", "b.pdb"}, 2,
         "quillon-export: -o out.csv must be an existing directory when several SOURCEs are given\n"
         "Try 'quillon-export --help' for more information.\n",
         {{"out.csv", std::nullopt}, {"a.csv", std::nullopt}}},
        {"MessagesInOrderAndTheExportGoesOn", {{"bad.pdb", noAppInfo}}, {"bad.pdb"}, 1,
         "quillon-export: bad.pdb: Bad app info ID!\nquillon-export: bad.pdb: Bad app info ID\n",
         {{"bad.csv", ",,,,\r\nSample,RPM,Time (mS)\r\n"}}},
        {"ForeignFileInAnOldFormatGetsOnlyTheCreatorMessage", {{"f.pdb", foreign}}, {"f.pdb"}, 1,
         "quillon-export: f.pdb: This PDB file is not an Ivrelle file.\n", {{"f.csv", std::nullopt}}},
        {"OlderFormatMessageKeepsItsLineBreak", {{"o.pdb", older}}, {"o.pdb"}, 1, kOlderFormat,
         {{"o.csv", std::nullopt}}},
        {"UnsupportedType", {{"t.pdb", typeThree}}, {"t.pdb"}, 1,
         "quillon-export: t.pdb: This PDB file type is not yet supported by this software.\n", {{"t.csv", std::nullopt}}},
        {"CommunicationLog", {{"scan.pdb", frameLog(100, 2)}}, {"scan.pdb"}, 0, "",
         {{"scan.csv", "Scan,100,\r\n" + frameLogHeader +
                           "1,9,420,   2d 88 07 e8 00 03 41 0d 32 ,recv,can,SF mode 41 pid 0d \r\n"
                           "2,9,400,2d 90 00 00 07 df 02 01 0d ,SEND,CAN SI 500KB,MODE 01 PID 0d \r\n"}}},
        {"CommunicationLogWithoutFramesIsNoMessage", {{"scan.pdb", frameLog(100, 0)}}, {"scan.pdb"}, 0, "",
         {{"scan.csv", "Scan,100,\r\n" + frameLogHeader}}},
        {"CommunicationLogRateTooHigh", {{"scan.pdb", frameLog(1001, 2)}}, {"scan.pdb"}, 1,
         "quillon-export: scan.pdb: Ticks per second too high!\n", {{"scan.csv", "Scan,1001,\r\n" + frameLogHeader + "1,9,"}}},
        {"LiveDataMessageContinuesInTheNextSource", {{"a.pdb", liveHead()}, {"b.pdb", liveTail()}},
         {"a.pdb", "b.pdb"}, 0, "",
         {{"a.csv", kLiveTitles + "1,13,1,1\r\n"},
          {"b.csv", kLiveTitles + "1,12,1726,\r\n2,13,100,62\r\n3,5,83,181\r\n4,12,1000,\r\n5,13,50,31\r\n6,5,-40,-40\r\n"}}},
        {"LiveDataMessageIsNotContinuedByAnotherRun", {{"b.pdb", liveTail()}}, {"b.pdb"}, 0, "",
         {{"b.csv", kLiveTitles}}},
        // A destination that cannot be created: the file-error message, and nothing else changes.
        {"DestinationInADirectoryThatDoesNotExist", {{"run.pdb", dyno}}, {"-o", "missing/run.csv", "run.pdb"}, 1,
         "quillon-export: run.pdb: missing/run.csv was not found.\n", {{"missing", std::nullopt}}},
        {"CommunicationLogDestinationInADirectoryThatDoesNotExist", {{"scan.pdb", frameLog(100, 2)}},
         {"-o", "missing/scan.csv", "scan.pdb"}, 1, "quillon-export: scan.pdb: missing/scan.csv was not found.\n",
         {{"missing", std::nullopt}}},
        {"DestinationUnderARegularFile", {{"run.pdb", accel}, {"note.txt", Bytes{'n', 'o', 't', 'e'}}},
         {"-o", "note.txt/run.csv", "run.pdb"}, 1, "quillon-export: run.pdb: note.txt/run.csv contains an invalid path.\n", {}},
        {"LiveDataDestinationUnderARegularFile", {{"a.pdb", liveHead()}, {"note.txt", Bytes{'n', 'o', 't', 'e'}}},
         {"-o", "note.txt/a.csv", "a.pdb"}, 1, "quillon-export: a.pdb: note.txt/a.csv contains an invalid path.\n", {}},
        {"MissingSourceAmongGoodOnes", {{"a.pdb", dyno}, {"c.pdb", accel}}, {"a.pdb", "missing.pdb", "c.pdb"}, 1,
         "quillon-export: missing.pdb: missing.pdb was not found.\n",
         {{"a.csv", kDynoExample}, {"missing.csv", std::nullopt}, {"c.csv", kAccelExample}}},
        {"NoSource", {}, {}, 2, "quillon-export: no SOURCE given\nTry 'quillon-export --help' for more information.\n",
         {}},
        {"UnknownOption", {{"run.pdb", dyno}}, {"--fast", "run.pdb"}, 2,
         "quillon-export: unknown option --fast\nTry 'quillon-export --help' for more information.\n",
         {{"run.csv", std::nullopt}}},
        {"OutputWithoutValue", {{"run.pdb", dyno}}, {"run.pdb", "-o"}, 2,
         "quillon-export: -o needs a DEST\nTry 'quillon-export --help' for more information.\n",
         {{"run.csv", std::nullopt}}},
        {"OutputTwice", {{"run.pdb", dyno}}, {"-o", "a.csv", "-o", "b.csv", "run.pdb"}, 2,
         "quillon-export: -o may be given only once\nTry 'quillon-export --help' for more information.\n",
         {{"a.csv", std::nullopt}, {"b.csv", std::nullopt}}},
        {"DashesEndTheOptions", {{"-x.pdb", dyno}}, {"--", "-x.pdb"}, 0, "", {{"-x.csv", kDynoExample}}},
        {"Version", {}, {"--version"}, 0, "", {}},
    };
}

// Each case gets its own folder, so a file made by one can't satisfy or disturb another.
class CliTest : public ::testing::TestWithParam<CliCase> {
protected:
    ScratchDir scratch;
};

TEST_P(CliTest, FilesMessagesAndExitStatus)
{
    const CliCase& c = GetParam();
    std::filesystem::create_directory(scratch.file("outdir"));
    for (const auto& [name, bytes] : c.recordings)
        writeBytes(scratch.file(name), bytes);

    const RunResult result = runExport(scratch.path(), c.arguments);

    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.err, c.err);
    for (const auto& [name, text] : c.files) {
        // An empty optional asks for absence; an empty string would ask for an empty file.
        if (text) {
            ASSERT_TRUE(fileExists(scratch.file(name))) << name;
            EXPECT_EQ(readText(scratch.file(name)), *text) << name;
        } else {
            EXPECT_FALSE(fileExists(scratch.file(name))) << name;
        }
    }
    // Whatever the outcome of the run, the sources must be unchanged byte for byte.
    for (const auto& [name, bytes] : c.recordings)
        EXPECT_EQ(readBytes(scratch.file(name)), bytes) << name;
}

// Names the tests after the cases, so a single one can be picked with a filter such as
// Cases/CliTest.FilesMessagesAndExitStatus/NoSource.
INSTANTIATE_TEST_SUITE_P(Cases, CliTest, ::testing::ValuesIn(cliCases()),
                         [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

class CliFileTest : public ::testing::Test {
protected:
    ScratchDir scratch;
};

// Three outcomes in sequence on one folder: refused with the old text intact, refused before the
// source is looked at, replaced with --force. Later steps rely on files left by earlier ones.
TEST_F(CliFileTest, AnExistingDestinationIsReplacedOnlyWithForce)
{
    writeBytes(scratch.file("run.pdb"), dynoExample());
    writeText(scratch.file("run.csv"), "keep me");

    RunResult result = runExport(scratch.path(), {"run.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: run.pdb: run.csv exists already; use --force to replace it.\n");
    EXPECT_EQ(readText(scratch.file("run.csv")), "keep me");

    // Nothing is read either: a missing source with an existing destination says only that.
    writeText(scratch.file("gone.csv"), "old");
    result = runExport(scratch.path(), {"gone.pdb"});
    EXPECT_EQ(result.err, "quillon-export: gone.pdb: gone.csv exists already; use --force to replace it.\n");

    result = runExport(scratch.path(), {"--force", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readText(scratch.file("run.csv")), kDynoExample);

    // The same recording exported again into the same directory with -f.
    std::filesystem::create_directory(scratch.file("out"));
    writeText(scratch.file("out/run.csv"), "old");
    result = runExport(scratch.path(), {"-f", "-o", "out", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readText(scratch.file("out/run.csv")), kDynoExample);
}

// Writing to such a destination would destroy the recording. A comparison of names would not
// notice, so the refusal is tried through a symbolic link, a hard link and a different spelling of
// the path.
TEST_F(CliFileTest, ADestinationThatIsTheSourceIsRefused)
{
    const Bytes recording = dynoExample();
    writeBytes(scratch.file("run.pdb"), recording);
    std::filesystem::create_symlink("run.pdb", scratch.file("link.csv"));
    std::filesystem::create_hard_link(scratch.file("run.pdb"), scratch.file("hard.csv"));
    struct Case {
        std::vector<std::string> arguments;
        std::string dest;
    };
    // The first case has no --force, yet gets this message and not the one about an existing file,
    // so this check comes first. The last has the link as source and the recording itself as
    // destination.
    const std::vector<Case> cases = {
        {{"-o", "link.csv", "run.pdb"}, "link.csv"},
        {{"--force", "-o", "link.csv", "run.pdb"}, "link.csv"},
        {{"--force", "-o", "hard.csv", "run.pdb"}, "hard.csv"},
        {{"--force", "-o", "run.pdb", "run.pdb"}, "run.pdb"},
        {{"--force", "-o", "./run.pdb", "link.csv"}, "./run.pdb"},
    };
    for (const Case& c : cases) {
        const RunResult result = runExport(scratch.path(), c.arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.dest;
        EXPECT_EQ(result.err, "quillon-export: " + c.arguments.back() + ": The destination " + c.dest +
                                  " is the recording being exported; choose another file for the CSV output.\n");
        EXPECT_EQ(readBytes(scratch.file("run.pdb")), recording);
        // Replacing the destination by name would leave the bytes of run.pdb alone but turn the
        // link into a plain file, which the comparison above would miss.
        EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("link.csv")));
    }
    // A source named .csv exported beside itself would be its own destination.
    writeBytes(scratch.file("odd.csv"), recording);
    // The default destination swaps the extension for .csv, so odd.csv maps to odd.csv, and
    // --force does not lift the refusal.
    const RunResult result = runExport(scratch.path(), {"--force", "odd.csv"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readBytes(scratch.file("odd.csv")), recording);
}

TEST_F(CliFileTest, DecoderReportsAreNotMessages)
{
    // A CAN flow-control frame is no response: the decoder reports it and goes on, the export
    // succeeds, and only a message shown would change the exit status.
    writeBytes(scratch.file("live.pdb"),
               liveDataRecording({"A", "B", "C", "D", "E"},
                                 {canSample({0x30, 0x41, 0x0C, 0x1A, 0xF8}), vpwSample({0x41, 0x05, 0x7B})})
                   .build());
    RunResult result = runExport(scratch.path(), {"live.pdb"});
    EXPECT_EQ(result.exitStatus, 0);
    // The number in the report is left open, so it can change without breaking this test.
    EXPECT_TRUE(std::regex_match(result.err, std::regex("quillon-export: live.pdb: common/obd/obd:[0-9]+: Invalid CAN Frame Type\n")))
        << result.err;
    // The row comes from the second sample, which shows that decoding went on after the refused
    // frame: 0x7B is 123, less 40 gives 83 C, or 181 F.
    EXPECT_EQ(readText(scratch.file("live.csv")), kLiveTitles + "1,5,83,181\r\n");

    // With a message as well, the status is that of the message.
    writeBytes(scratch.file("foreign.pdb"), PdbBuilder().creator(0).build());
    // live.csv is there from the first run, so without --force a message about it would spoil the
    // expected text.
    result = runExport(scratch.path(), {"--force", "live.pdb", "foreign.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(std::regex_match(result.err, std::regex("quillon-export: live.pdb: common/obd/obd:[0-9]+: Invalid CAN Frame Type\n"
                                                        "quillon-export: foreign.pdb: This PDB file is not an Ivrelle file\\.\n")))
        << result.err;
}

TEST_F(CliFileTest, HelpAndVersionGoToStandardOutput)
{
    RunResult result = runExport(scratch.path(), {"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: quillon-export [--force] [-o DEST] SOURCE...\n", 0), 0u);
    EXPECT_NE(result.out.find("Exit status: 0"), std::string::npos);

    result = runExport(scratch.path(), {"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "quillon-export 1.0h\n");
}

TEST_F(CliFileTest, AbsolutePathsAndAFileErrorWithTheFullPath)
{
    // A recording cut inside its records: the whole ones are exported and the message names
    // the source's full path, whether it was given from the root folder, absolutely or through
    // "..". The program's own output streams are caught in the scratch folder, never in /.
    const PdbBuilder builder = PdbBuilder()
                                   .type(1)
                                   .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
                                   .addRecord(powerTorqueRecord(1000, 500))
                                   .addRecord(powerTorqueRecord(2000, 510));
    const std::string source = scratch.file("cut.pdb");
    // Cuts the file 9 bytes into the record data, which leaves the first record whole and the
    // second incomplete. The whole one gives the expected row: 500 ticks at 100 per second are
    // 5000 ms.
    writeBytes(source, builder.build(builder.recordDataOffset() + 9));
    std::filesystem::create_directory(scratch.file("inner"));
    // From inner, ../.. leads to the folder that holds the scratch folder, so its own name is
    // needed to come back down.
    const std::string scratchName = std::filesystem::path(scratch.path()).filename().string();
    struct Case {
        std::string dir;
        std::string given;
    };
    const std::vector<Case> cases = {
        {"/", "./" + source.substr(1)},
        {"/", source},
        {scratch.file("inner"), "../../" + scratchName + "/./cut.pdb"},
    };
    for (const Case& c : cases) {
        // The runs have no --force, so a CSV left by the previous case would be refused.
        std::filesystem::remove(scratch.file("cut-out.csv"));
        RunSetup setup;
        setup.streamsDir = scratch.path();
        const RunResult result =
            runProgram(QUILLON_EXPORT_BINARY, c.dir, {"-o", scratch.file("cut-out"), c.given}, setup);
        EXPECT_EQ(result.exitStatus, 1) << c.given;
        // The source stands in the message twice: as given in the prefix, and as the full path in
        // the text, which is the same for all three cases.
        EXPECT_EQ(result.err, "quillon-export: " + c.given + ": An attempt was made to access " + source +
                                  " past its end.\n");
        EXPECT_EQ(readText(scratch.file("cut-out.csv")),
                  "A,B,C,D,E\r\nSample,RPM,Time (mS)\r\n1,1000,5000\r\n")
            << c.given;
    }
}

} // namespace
} // namespace quillon

namespace quillon {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro when building with AddressSanitizer, which reserves far more address
// space than the 256 MiB the test below allows.
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

TEST_F(CliFileTest, ALiveDataCountBeyondTheFileCostsOnlyTheBytesThatExist)
{
    if (kUnderSanitizer)
        GTEST_SKIP() << "the sanitizer's own reservations do not fit under an address-space limit";
    // A log that announces 2^32 - 1 samples in a sparse file of 384 MiB, every sample of zeros:
    // read under a 256 MiB address-space limit, it gives its title lines and one message.
    const std::string source = scratch.file("sparse.pdb");
    // The count is the largest 32-bit value; a reader that reserved memory for that many samples
    // up front would hit the limit before it could write the title lines.
    PdbBuilder().type(2).appInfo(liveDataAppInfoBlock({"A", "B", "C", "D", "E"}, 0xFFFFFFFF, 0)).writeTo(source);
    // Growing the file adds zeros, without using disk blocks on file systems that support holes.
    // At 384 MiB it exceeds the limit as well, so it can't be loaded whole.
    std::filesystem::resize_file(source, 384u << 20);
    const RunResult result = runExport(scratch.path(), {"sparse.pdb"}, [] {
        const struct rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: sparse.pdb: An attempt was made to access " + source + " past its end.\n");
    EXPECT_EQ(readText(scratch.file("sparse.csv")), kLiveTitles);
    // This is 64 MiB, well below both the file size and the address-space limit: memory must not
    // grow with the announced count or with the file.
    EXPECT_LT(result.peakKiB, 64 * 1024) << "peak memory in KiB";
}

} // namespace
} // namespace quillon
