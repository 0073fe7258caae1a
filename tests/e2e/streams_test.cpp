// What the programs do with the streams and files around them: standard output that is the
// recording or closed, recordings from pipes, disks, signals the caller ignores, temporary files
// a killed export left, long names and outputs of one destination at once.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/cliprocess.h"
#include "tests/e2e/examples.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The largest dyno run: 65,535 samples, a CSV of about 1.2 MB.
Bytes largestRun(std::uint32_t samples = 65535)
{
    PdbBuilder builder;
    builder.type(1).appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100));
    for (std::uint32_t k = 0; k < samples; ++k)
        builder.addRecord(powerTorqueRecord(static_cast<std::uint16_t>(1000 + k % 5000), k));
    return builder.build();
}

class StreamsTest : public ::testing::Test {
protected:
    RunResult run(const char* program, const std::vector<std::string>& arguments, const RunSetup& setup = {})
    {
        return runProgram(program, scratch.path(), arguments, setup);
    }
    std::string recording() const { return scratch.file("run.pdb"); }

    ScratchDir scratch;
};

TEST_F(StreamsTest, StandardOutputThatIsTheRecordingIsNeverWritten)
{
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int openFlags; // how standard output is the recording: 1<>run.pdb or >>run.pdb
    };
    const char* exportName = "quillon-export";
    const char* reportName = "quillon-report";
    const std::vector<Case> cases = {
        {QUILLON_EXPORT_BINARY, {"-o", "-", "run.pdb"}, O_RDWR},
        {QUILLON_EXPORT_BINARY, {"-o", "-", "run.pdb"}, O_WRONLY | O_APPEND},
        {QUILLON_EXPORT_BINARY, {"--force", "-o", "/dev/stdout", "run.pdb"}, O_RDWR},
        {QUILLON_EXPORT_BINARY, {"--force", "-o", "/proc/self/fd/1", "run.pdb"}, O_WRONLY | O_APPEND},
        {QUILLON_EXPORT_BINARY, {"--layout", "table", "-o", "-", "run.pdb"}, O_RDWR},
        {QUILLON_REPORT_BINARY, {"-o", "-", "run.pdb"}, O_RDWR},
        {QUILLON_REPORT_BINARY, {"--format", "json", "-o", "-", "run.pdb"}, O_WRONLY | O_APPEND},
        {QUILLON_REPORT_BINARY, {"--format", "text", "--force", "-o", "/dev/stdout", "run.pdb"}, O_RDWR},
    };
    const Bytes run = exampleDynoRun();
    for (const Case& c : cases) {
        const bool isExport = std::string(c.program) == QUILLON_EXPORT_BINARY;
        SCOPED_TRACE(std::string(isExport ? exportName : reportName) + " " + c.arguments[c.arguments.size() - 2]);
        writeBytes(recording(), run);
        RunSetup setup;
        const std::string path = recording();
        setup.inChild = [&path, &c] {
            const int fd = ::open(path.c_str(), c.openFlags);
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        };
        setup.stdoutPath = "/dev/null"; // replaced in the child
        const RunResult result = this->run(c.program, c.arguments, setup);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, std::string(isExport ? exportName : reportName) +
                                  ": run.pdb: Writing to standard output would overwrite the recording being read; "
                                  "nothing was written.\n");
        EXPECT_EQ(readBytes(recording()), run);
    }
}

TEST_F(StreamsTest, AClosedStandardOutputThatIsAskedForIsAnError)
{
    writeBytes(recording(), exampleDynoRun());
    RunSetup closed;
    closed.inChild = [] { ::close(STDOUT_FILENO); };
    struct Case {
        const char* program;
        std::string name;
        std::vector<std::string> arguments;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {QUILLON_EXPORT_BINARY, "quillon-export", {"-o", "-", "run.pdb"}, "run.pdb: "},
        {QUILLON_EXPORT_BINARY, "quillon-export", {"--version"}, ""},
        {QUILLON_REPORT_BINARY, "quillon-report", {"-o", "-", "run.pdb"}, "run.pdb: "},
        {QUILLON_REPORT_BINARY, "quillon-report", {"--help"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.arguments.front());
        const RunResult result = run(c.program, c.arguments, closed);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, c.name + ": " + c.prefix + "Nothing can be written to standard output: it is closed.\n");
    }
}

TEST_F(StreamsTest, ARecordingFromAPipeIsExportedOrRefusedWhenItNeverEnds)
{
    const Bytes recordingBytes = exampleDynoRun();
    RunSetup piped;
    piped.inChild = [&recordingBytes] {
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(125);
        // The example is far smaller than a pipe's buffer: written whole before the program runs.
        if (::write(ends[1], recordingBytes.data(), recordingBytes.size()) !=
            static_cast<ssize_t>(recordingBytes.size()))
            ::_exit(125);
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
    };
    RunResult result = run(QUILLON_EXPORT_BINARY, {"-o", "-", "/dev/stdin"}, piped);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kExampleDynoCsv);
    result = run(QUILLON_REPORT_BINARY, {"--format", "text", "-o", "-", "/dev/stdin"}, piped);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("/dev/stdin: dyno"), std::string::npos) << result.out;

    result = run(QUILLON_EXPORT_BINARY, {"-o", "-", "/dev/zero"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: /dev/zero: /dev/zero is a pipe or a device with more than 64 MiB; "
                          "save the recording to a file and read that file.\n");
    EXPECT_LT(result.peakKiB, 200 * 1024);
}

TEST_F(StreamsTest, ADiskIsWrittenOnlyWithForce)
{
    writeBytes(recording(), exampleDynoRun());
    // A block device that names no disk: the refusal comes before any open.
    const std::string disk = scratch.file("disk");
    if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0)
        GTEST_SKIP() << "block devices cannot be made here";
    const RunResult result = run(QUILLON_EXPORT_BINARY, {"-o", "disk", "run.pdb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quillon-export: run.pdb: disk exists already; use --force to replace it.\n");
}

TEST_F(StreamsTest, ASignalTheCallerIgnoresStaysIgnored)
{
    writeBytes(recording(), largestRun());
    RunSetup setup;
    setup.inChild = [] { std::signal(SIGHUP, SIG_IGN); };
    bool aliveAfterHangUp = false;
    setup.whileRunning = [&](pid_t child) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        siginfo_t info{};
        aliveAfterHangUp = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                           info.si_pid == 0;
        ::kill(child, SIGTERM);
    };
    // Standard output is a pipe that nobody reads: the export waits on it until its end.
    setup.stdoutPath = "/dev/null";
    const auto inChild = setup.inChild;
    setup.inChild = [inChild] {
        inChild();
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(125);
        ::dup2(ends[1], STDOUT_FILENO);
    };
    const RunResult result = run(QUILLON_EXPORT_BINARY, {"-o", "-", "run.pdb"}, setup);
    EXPECT_TRUE(aliveAfterHangUp);
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
}

TEST_F(StreamsTest, TemporaryFilesAKilledExportLeftAreRemovedAndRunningOnesKept)
{
    writeBytes(recording(), exampleDynoRun());
    const auto plant = [&](const std::string& name, bool old) {
        writeText(scratch.file(name), "left over");
        if (old) {
            const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
            ::utimensat(AT_FDCWD, scratch.file(name).c_str(), times, 0);
        }
    };
    plant(".run.csv.0123456789abcdef.tmp", true);                  // a killed export's: removed
    plant(".run.csv.fedcba9876543210.tmp", true);                  // a running export's (locked)
    plant(".run.csv.00000000000000aa.tmp", false);                 // made during this run
    plant(".other.csv.0123456789abcdef.tmp", true);                // another destination's
    plant(".run.csv.notanumber.tmp", true);                        // not one of this program's
    const int running = ::open(scratch.file(".run.csv.fedcba9876543210.tmp").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    const struct timespec future[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
    ::utimensat(AT_FDCWD, scratch.file(".run.csv.00000000000000aa.tmp").c_str(), future, 0);
    const RunResult result = run(QUILLON_EXPORT_BINARY, {"run.pdb"});
    ::close(running);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readText(scratch.file("run.csv")), kExampleDynoCsv);
    std::vector<std::string> left = hiddenNames(scratch.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.csv.0123456789abcdef.tmp", ".run.csv.00000000000000aa.tmp",
                                              ".run.csv.fedcba9876543210.tmp", ".run.csv.notanumber.tmp"}));
}

TEST_F(StreamsTest, ADestinationWithTheLongestNameIsWritten)
{
    writeBytes(recording(), exampleDynoRun());
    for (const std::size_t length : {std::size_t{233}, std::size_t{234}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        // A name of length bytes, with a two-byte character across where a temporary name is cut.
        std::string name(length - 6, 'a');
        name.replace(length - 30, 2, "\xC3\xA9");
        name += ".csv";
        name.insert(0, 2, 'b');
        ASSERT_EQ(name.size(), length);
        const RunResult result = run(QUILLON_EXPORT_BINARY, {"--force", "-o", name, "run.pdb"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readText(scratch.file(name)), kExampleDynoCsv);
        EXPECT_TRUE(hiddenNames(scratch.path()).empty());
    }
}

TEST_F(StreamsTest, OutputsOfOneDestinationAtOnceEachReplaceItWhole)
{
    // Big enough that the outputs overlap, small enough that sixteen of them one after another
    // stay far inside the wait for the lock on a slow, busy machine.
    writeBytes(recording(), largestRun(8000));
    const std::string binary = QUILLON_EXPORT_BINARY;
    const RunResult first = run(QUILLON_EXPORT_BINARY, {"--force", "run.pdb"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const std::string expected = readText(scratch.file("run.csv"));
    constexpr int kRuns = 16;
    std::vector<pid_t> children;
    for (int k = 0; k < kRuns; ++k) {
        const std::string errors = scratch.file("errors-" + std::to_string(k) + ".txt");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(scratch.path().c_str()) != 0)
                ::_exit(126);
            const int null = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execl(binary.c_str(), binary.c_str(), "--force", "run.pdb", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(child);
    }
    // Every run replaces the file whole. On a machine so busy that the runs queued before one
    // take longer than its wait for the lock, that run gives up with its own message and leaves
    // the file as it was, which is no fault; any other failure is.
    int replaced = 0;
    for (int k = 0; k < kRuns; ++k) {
        int status = 0;
        ::waitpid(children[static_cast<std::size_t>(k)], &status, 0);
        const std::string err = readText(scratch.file("errors-" + std::to_string(k) + ".txt"));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++replaced;
            EXPECT_EQ(err, "") << "run " << k;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "run " << k;
            EXPECT_NE(err.find("stayed locked by another program while this one waited"), std::string::npos)
                << "run " << k << ": " << err;
        }
    }
    EXPECT_GE(replaced, 1);
    EXPECT_EQ(readText(scratch.file("run.csv")), expected);
    EXPECT_TRUE(hiddenNames(scratch.path()).empty());
}

} // namespace
} // namespace quillon
