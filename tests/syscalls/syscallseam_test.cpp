// The order of an output's system calls, and signals at the moments between them: the new file
// is synced before it is renamed, and a signal just after the temporary file is made or just
// after the exchange with the destination removes nothing but the temporary file.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/exportcommand.h"
#include "files/inputfile.h"
#include "files/process.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"

namespace {

// What the watched calls did, in order, while watching is on.
bool watching = false;
std::vector<std::string> calls;
// fstat is watched on its own, as every open asks it.
bool watchingStats = false;
// A signal raised just after the next temporary file is made, or just after an exchange.
bool signalAfterCreate = false;
bool signalAfterExchange = false;
// Exchanges after the first fail (EIO) while this is on: the swap back of what the first moved.
bool failLaterExchanges = false;
int exchanges = 0;

std::string nameOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    return length > 0 ? std::filesystem::path(std::string(target, static_cast<std::size_t>(length))).filename().string()
                      : std::string();
}

bool isTemporaryName(const char* path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 4 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

int openedAt(int folder, const char* path, int flags, mode_t mode)
{
    const long fd = ::syscall(SYS_openat, folder, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && isTemporaryName(path)) {
        if (watching)
            calls.push_back("create " + std::filesystem::path(path).filename().string());
        if (signalAfterCreate)
            std::raise(SIGTERM);
    }
    return static_cast<int>(fd);
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openedAt(folder, path, flags, mode);
}

int fsync(int fd)
{
    if (watching)
        calls.push_back("sync " + nameOfDescriptor(fd));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// The questions asked about an open file, by the file's name.
int fstat(int fd, struct stat* info)
{
    if (watchingStats)
        calls.push_back("stat " + nameOfDescriptor(fd));
    return static_cast<int>(::syscall(SYS_fstat, fd, info));
}

int fstat64(int fd, struct stat64* info)
{
    if (watchingStats)
        calls.push_back("stat " + nameOfDescriptor(fd));
    return static_cast<int>(::syscall(SYS_fstat, fd, info));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (failLaterExchanges && (flags & RENAME_EXCHANGE) != 0 && exchanges++ > 0) {
        errno = EIO;
        return -1;
    }
    const long result = ::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags);
    if (result == 0 && watching)
        calls.push_back("rename " + std::filesystem::path(from).filename().string());
    if (result == 0 && (flags & RENAME_EXCHANGE) != 0 && signalAfterExchange)
        std::raise(SIGTERM);
    return static_cast<int>(result);
}

} // extern "C"

namespace quillon {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string kCsv = "A,B,C,D,E\r\nSample,RPM,Time (mS)\r\n1,1000,5000\r\n";

class SyscallSeamTest : public ::testing::Test {
public:
    void SetUp() override
    {
        recording = PdbBuilder()
                        .type(1)
                        .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
                        .addRecord(powerTorqueRecord(1000, 500))
                        .build();
        writeBytes(source(), recording);
    }
    std::string source() const { return scratch.file("run.pdb"); }
    std::string dest() const { return scratch.file("run.csv"); }

    std::vector<std::string> hiddenNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            if (entry.path().filename().string()[0] == '.')
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Exports in a child that removes its output on SIGTERM, as the programs do; gives the
    // signal that ended it (0 when it ended by itself).
    int exportInChild(const std::function<void()>& beforeReplace)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            cleanUpOutputOnSignals();
            RecordingSink sink;
            ExportCommand command(sink);
            if (beforeReplace)
                command.setBeforeReplace(beforeReplace);
            command.exportTo(source(), Destination(dest()));
            ::_exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    ScratchDir scratch;
    Bytes recording;
};

TEST_F(SyscallSeamTest, TheNewFileIsSyncedBeforeItTakesTheDestinationsPlace)
{
    RecordingSink sink;
    ExportCommand command(sink);
    calls.clear();
    watching = true;
    command.exportTo(source(), Destination(dest()));
    watching = false;
    ASSERT_EQ(readText(dest()), kCsv);
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls.front().rfind("create ", 0), 0u);
    const std::string temp = calls.front().substr(7);
    const auto sync = std::find(calls.begin(), calls.end(), "sync " + temp);
    const auto rename = std::find(calls.begin(), calls.end(), "rename " + temp);
    ASSERT_NE(rename, calls.end());
    EXPECT_LT(sync, rename) << "the temporary file is not synced before its rename";
}

TEST_F(SyscallSeamTest, ASignalJustAfterTheTemporaryFileIsMadeRemovesIt)
{
    signalAfterCreate = true;
    const int signal = exportInChild({});
    signalAfterCreate = false;
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(SyscallSeamTest, ASignalJustAfterTheExchangeNeverRemovesTheRecordingMovedToTheDestination)
{
    signalAfterExchange = true;
    // The recording itself is moved onto the destination at the last moment: the exchange
    // swaps it out, and it has to go back whatever signal comes.
    const int signal = exportInChild([this] { fs::rename(source(), dest()); });
    signalAfterExchange = false;
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_EQ(readBytes(dest()), recording);
    EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
}

TEST_F(SyscallSeamTest, ASwapBackThatFailsNeverRemovesTheRecordingItSwappedOut)
{
    RecordingSink sink;
    ExportCommand command(sink);
    // The recording is moved onto the destination at the last moment, and the swap that would
    // put it back fails: it stays whole under the temporary file's name.
    command.setBeforeReplace([this] { fs::rename(source(), dest()); });
    exchanges = 0;
    failLaterExchanges = true;
    command.exportTo(source(), Destination(dest()));
    failLaterExchanges = false;
    EXPECT_FALSE(sink.messages.empty());
    std::vector<fs::path> holding;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        if (entry.is_regular_file() && readBytes(entry.path().string()) == recording)
            holding.push_back(entry.path());
    EXPECT_EQ(holding.size(), 1u) << "the recording is nowhere in its folder";
}

// Opening a recording asks the system what the file is once: whether it can be read at an
// offset, whether it is a folder and which file it is all come from that one answer.
TEST_F(SyscallSeamTest, OpeningARecordingAsksTheSystemAboutItOnce)
{
    calls.clear();
    watchingStats = true;
    {
        InputFile file(source());
        unsigned char byte = 0;
        EXPECT_EQ(file.readAt(0, &byte, 1), 1u);
    }
    watchingStats = false;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stat run.pdb"), 1);
}

} // namespace
} // namespace quillon
