// What quillon-export promises about the files it touches: the old CSV survives every failure
// of the new one, nothing but the destination is written, and its messages say which source
// they are about.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/cliprocess.h"
#include "tests/e2e/examples.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using namespace testsupport;

const std::string kGoodCsv = kExampleDynoCsv;

Bytes smallRun()
{
    return exampleDynoRun();
}

// The largest dyno run: 65,535 samples, a CSV of about 1.2 MB.
Bytes largestRun()
{
    PdbBuilder builder;
    builder.type(1).appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100));
    for (std::uint32_t k = 0; k < 65535; ++k)
        builder.addRecord(powerTorqueRecord(static_cast<std::uint16_t>(1000 + k % 5000), k));
    return builder.build();
}

// A live-data log that announces 2^32 - 1 samples in a sparse file of zeros: its export takes
// seconds while its output holds only the title lines.
void writeSlowLog(const std::string& path)
{
    PdbBuilder().type(2).appInfo(liveDataAppInfoBlock({"A", "B", "C", "D", "E"}, 0xFFFFFFFF, 0)).writeTo(path);
    std::filesystem::resize_file(path, std::uintmax_t{3} << 30);
}

class SafetyTest : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& arguments, const RunSetup& setup = {})
    {
        return runProgram(QUILLON_EXPORT_BINARY, scratch.path(), arguments, setup);
    }

    ScratchDir scratch;
};

TEST_F(SafetyTest, AFileSizeLimitReachedPartWayLeavesTheOldCsvAndNoTemporaryFile)
{
    const Bytes recording = largestRun();
    writeBytes(scratch.file("big.pdb"), recording);
    writeText(scratch.file("big.csv"), kGoodCsv);
    RunSetup setup;
    setup.inChild = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit{256u << 10, 256u << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RunResult result = run({"--force", "big.pdb"}, setup);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: big.pdb: Disk full while accessing " + scratch.file("big.csv") + ".\n");
    EXPECT_EQ(readText(scratch.file("big.csv")), kGoodCsv);
    EXPECT_EQ(readBytes(scratch.file("big.pdb")), recording);
    EXPECT_TRUE(hiddenNames(scratch.path()).empty());
}

TEST_F(SafetyTest, ASignalDuringAnExportLeavesTheOldCsv)
{
    writeSlowLog(scratch.file("slow.pdb"));
    const struct {
        int signal;
        bool temporaryRemoved; // no program can clean up after SIGKILL
    } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGKILL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        writeText(scratch.file("slow.csv"), kGoodCsv);
        RunSetup setup;
        setup.whileRunning = [&](pid_t child) {
            // The signal comes once the output is being written.
            for (int i = 0; i < 500 && hiddenNames(scratch.path()).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(child, c.signal);
        };
        const RunResult result = run({"--force", "slow.pdb"}, setup);
        EXPECT_EQ(result.exitStatus, 128 + c.signal);
        EXPECT_EQ(readText(scratch.file("slow.csv")), kGoodCsv);
        if (c.temporaryRemoved) {
            EXPECT_TRUE(hiddenNames(scratch.path()).empty());
        }
        for (const std::string& name : hiddenNames(scratch.path()))
            std::filesystem::remove(scratch.file(name));
    }
}

TEST_F(SafetyTest, AnExportThatEndsWithItsMessageStillReplacesTheOldCsv)
{
    // A refused tick rate ends the lines, and what was written is the CSV of that recording.
    writeBytes(scratch.file("fast.pdb"), PdbBuilder()
                                            .type(1)
                                            .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 1001))
                                            .addRecord(powerTorqueRecord(1000, 500))
                                            .build());
    writeText(scratch.file("fast.csv"), kGoodCsv);
    const RunResult result = run({"--force", "fast.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: fast.pdb: Ticks per second too high!\n");
    EXPECT_EQ(readText(scratch.file("fast.csv")), "A,B,C,D,E\r\nSample,RPM,Time (mS)\r\n1,");
    EXPECT_TRUE(hiddenNames(scratch.path()).empty());
}

TEST_F(SafetyTest, ALinkAsDestinationIsReplacedAndWhatItPointsToIsLeftAlone)
{
    writeBytes(scratch.file("run.pdb"), smallRun());
    writeText(scratch.file("other.txt"), "other");
    std::filesystem::create_symlink("other.txt", scratch.file("link.csv"));
    std::filesystem::create_symlink("nowhere.txt", scratch.file("dangling.csv"));
    for (const std::string dest : {"link.csv", "dangling.csv"}) {
        SCOPED_TRACE(dest);
        const RunResult result = run({"--force", "-o", dest, "run.pdb"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_FALSE(std::filesystem::is_symlink(scratch.file(dest)));
        EXPECT_EQ(readText(scratch.file(dest)), kGoodCsv);
    }
    EXPECT_EQ(readText(scratch.file("other.txt")), "other");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("nowhere.txt")));
}

TEST_F(SafetyTest, ARunNeverReplacesItsOwnOutput)
{
    std::filesystem::create_directories(scratch.file("a"));
    std::filesystem::create_directories(scratch.file("b"));
    std::filesystem::create_directories(scratch.file("out"));
    writeBytes(scratch.file("a/run.pdb"), smallRun());
    writeBytes(scratch.file("b/run.pdb"), PdbBuilder().type(1).appInfo(runAppInfoBlock({"b", "", "", "", ""}, 100)).build());
    const RunResult result = run({"--force", "-o", "out", "a/run.pdb", "b/run.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: b/run.pdb: out/run.csv was written from a/run.pdb in this run; b/run.pdb is "
                          "not exported over it.\n");
    EXPECT_EQ(readText(scratch.file("out/run.csv")), kGoodCsv);
}

TEST_F(SafetyTest, ClosedStandardDescriptorsNeverReceiveTheCsvOrTheMessages)
{
    writeBytes(scratch.file("run.pdb"), smallRun());
    writeBytes(scratch.file("bad.pdb"), PdbBuilder().type(1).appInfoID(0).build());
    RunSetup setup;
    setup.inChild = [] {
        ::close(0);
        ::close(2);
    };
    const RunResult result = run({"run.pdb", "bad.pdb"}, setup);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readText(scratch.file("run.csv")), kGoodCsv);
    EXPECT_EQ(readText(scratch.file("bad.csv")), ",,,,\r\nSample,RPM,Time (mS)\r\n");
}

TEST_F(SafetyTest, PipesThatNobodyReadsOrThatCloseEarlyAreMessages)
{
    writeBytes(scratch.file("big.pdb"), largestRun());
    ASSERT_EQ(::mkfifo(scratch.file("pipe").c_str(), 0600), 0);
    // Nobody reads the pipe.
    RunResult result = run({"-o", "pipe", "big.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: big.pdb: pipe is a pipe that no program is reading.\n");

    // A reader that takes a few bytes and goes away.
    std::thread reader([&] {
        const int fd = ::open(scratch.file("pipe").c_str(), O_RDONLY);
        char bytes[16];
        (void)::read(fd, bytes, sizeof bytes);
        ::close(fd);
    });
    RunSetup setup;
    setup.whileRunning = [](pid_t) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    for (int attempt = 0; attempt < 100; ++attempt) {
        result = run({"-o", "pipe", "big.pdb"});
        if (result.err.find("no program is reading") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the reader is not there yet
    }
    reader.join();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: big.pdb: The program reading " + scratch.file("pipe") +
                              " stopped before the end.\n");
}

TEST_F(SafetyTest, StandardOutputTakesTheCsvOfOneSource)
{
    writeBytes(scratch.file("run.pdb"), smallRun());
    RunResult result = run({"-o", "-", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kGoodCsv);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("-.csv")));

    // The very file that standard output is, named by a path: no .csv added, nothing replaced.
    result = run({"-o", "/dev/stdout", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kGoodCsv);

    result = run({"-o", "-", "run.pdb", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "quillon-export: -o - writes one SOURCE to standard output; several were given\n"
                          "Try 'quillon-export --help' for more information.\n");
}

TEST_F(SafetyTest, HelpAndVersionThatCannotBeWrittenFail)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (const std::string option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        RunSetup setup;
        setup.stdoutPath = "/dev/full";
        const RunResult result = run({option}, setup);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "quillon-export: Disk full while accessing standard output.\n");
    }
}

TEST_F(SafetyTest, MessagesNameTheirSourceWithControlCharactersEscaped)
{
    const std::string name = "line\nbreak\377.pdb";
    const RunResult result = run({name});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: line\\nbreak\\377.pdb: line\\nbreak\\377.pdb was not found.\n");
}

TEST_F(SafetyTest, ReadersShareTheRecordingWhileAWritersLockKeepsThemOut)
{
    writeBytes(scratch.file("run.pdb"), smallRun());
    const int held = ::open(scratch.file("run.pdb").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    RunResult result = run({"run.pdb"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readText(scratch.file("run.csv")), kGoodCsv);

    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    result = run({"--force", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: run.pdb: A sharing violation occurred while accessing run.pdb.\n");
    ::close(held);
}

TEST_F(SafetyTest, OptionsFollowTheGnuHabits)
{
    writeBytes(scratch.file("run.pdb"), smallRun());
    writeText(scratch.file("out.csv"), "old");
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
    } cases[] = {
        {{"-fo", "out", "run.pdb"}, 0},          // bundled, the value in the next argument
        {{"-foout.csv", "run.pdb"}, 0},          // bundled, the value in the same argument
        {{"--forc", "--outp=out", "run.pdb"}, 0}, // unambiguous abbreviations
        {{"run.pdb", "--force", "--output", "out"}, 0},
        {{"--", "--force"}, 1},                    // after --, a source named --force
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        writeText(scratch.file("out.csv"), "old");
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        if (c.exitStatus == 0) {
            EXPECT_EQ(readText(scratch.file("out.csv")), kGoodCsv);
        }
    }
}

} // namespace
} // namespace quillon
