// Allocations that fail while a file is opened: whichever allocation fails, the open file
// leaves no descriptor behind, its lock is released and an output leaves no temporary file.
// Each case is opened again and again with its first, second, third... allocation failing,
// until it opens with none failing, so that every path out of the open is taken once.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/fileerror.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/smallfile.h"
#include "tests/support/scratchdir.h"

namespace {

// The allocations still to be made before one fails; negative: none fails.
long allocationsBeforeFailure = -1;

void* allocate(std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* allocateOrNull(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Every form of new and delete that the code uses, so that each block is freed as it was taken.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace quillon {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The descriptors this process has open.
std::set<std::string> openDescriptors()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        names.insert(entry.path().filename().string());
    return names;
}

// True when another open of path can take the lock that excludes every other.
bool lockIsFree(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs attempt with its first, second, third... allocation failing, then with none failing;
// prepare sets up each run before the descriptors are counted, and check looks at what it left.
// Gives how many runs ended in a failed allocation.
int failEachAllocation(const std::function<void()>& attempt, const std::function<void(bool failed)>& check,
                       const std::function<void()>& prepare = {})
{
    int failures = 0;
    for (long failing = 0;; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        if (prepare)
            prepare();
        const std::set<std::string> before = openDescriptors();
        bool failed = false;
        allocationsBeforeFailure = failing;
        try {
            attempt();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        const bool reached = allocationsBeforeFailure < 0;
        allocationsBeforeFailure = -1;
        EXPECT_EQ(openDescriptors(), before);
        check(failed);
        if (failed)
            ++failures;
        if (!reached)
            return failures; // every allocation was made, none failed
    }
}

class AllocationFailureTest : public ::testing::Test {
protected:
    ScratchDir scratch;
};

TEST_F(AllocationFailureTest, ARecordingWhoseOpenRunsOutOfMemoryIsClosedAndUnlocked)
{
    const std::string path = scratch.file("run.pdb");
    writeText(path, std::string(1000, 'r'));
    const int failures = failEachAllocation(
        [&] {
            InputFile file(path);
            char byte = 0;
            ASSERT_EQ(file.readAt(999, &byte, 1), 1u);
        },
        [&](bool) { EXPECT_TRUE(lockIsFree(path)); });
    EXPECT_GE(failures, 2); // the buffer and the full path at least
}

TEST_F(AllocationFailureTest, ARecordingFromAPipeWhoseOpenRunsOutOfMemoryIsClosed)
{
    int readEnd = -1;
    const int failures = failEachAllocation(
        [&] { InputFile file("/proc/self/fd/" + std::to_string(readEnd)); },
        [&](bool) { ::close(readEnd); },
        [&] {
            int pipeEnds[2];
            ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
            ASSERT_EQ(::write(pipeEnds[1], "recording", 9), 9);
            ::close(pipeEnds[1]);
            readEnd = pipeEnds[0];
        });
    EXPECT_GE(failures, 3); // the buffer, the full path and the pipe's bytes at least
}

TEST_F(AllocationFailureTest, AnOutputWhoseOpenRunsOutOfMemoryLeavesTheOldFileAndNothingElse)
{
    const std::string dest = scratch.file("run.csv");
    writeText(dest, "old");
    bool replaced = false;
    const int failures = failEachAllocation(
        [&] {
            OutputFile out(Destination{dest});
            out.write(std::string_view("new"));
            out.close();
            replaced = true;
        },
        [&](bool failed) {
            EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"run.csv"});
            EXPECT_EQ(readText(dest), failed ? "old" : "new");
            EXPECT_TRUE(lockIsFree(dest));
        },
        [&] { writeText(dest, "old"); });
    EXPECT_TRUE(replaced);
    EXPECT_GE(failures, 3);
}

TEST_F(AllocationFailureTest, AVehicleFileWhoseReadRunsOutOfMemoryIsClosed)
{
    const std::string path = scratch.file("car.json");
    writeText(path, "{\"massKg\": 1400}");
    const int failures = failEachAllocation(
        [&] {
            const SmallFileText file = readSmallFile(path, 64 * 1024);
            ASSERT_TRUE(file.text.has_value());
            EXPECT_EQ(*file.text, "{\"massKg\": 1400}");
        },
        [](bool) {});
    EXPECT_GE(failures, 2); // the message of a file too large and the text at least
}

// A bound that no string can hold is refused by the allocation, after the open: the file is
// closed all the same.
TEST_F(AllocationFailureTest, AVehicleFileReadWithABoundTooLargeToHoldIsClosed)
{
    const std::string path = scratch.file("car.json");
    writeText(path, "{}");
    const std::set<std::string> before = openDescriptors();
    EXPECT_THROW(readSmallFile(path, std::string().max_size()), std::length_error);
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace quillon
