#pragma once

// Runs a real program of Quillon's as a child process: its standard output and error, its exit
// status and its peak memory.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/scratchdir.h"

namespace quillon {

struct RunResult {
    int exitStatus = -1; // 128 + the signal for a program that a signal ended
    std::string out;
    std::string err;
    long peakKiB = 0;    // the child's peak resident memory
};

struct RunSetup {
    // Runs in the child before the program starts (a resource limit, a closed descriptor).
    std::function<void()> inChild;
    // Where standard output goes instead of a file that is read back afterwards.
    std::string stdoutPath;
    // Called with the child's process id while it runs; the run waits for the child after.
    std::function<void(pid_t)> whileRunning;
    // The folder of the files that catch standard output and error (.stdout, .stderr): the one
    // the program runs in when empty. A run in a folder shared with other runs (/) keeps them
    // in its own scratch folder instead.
    std::string streamsDir;
};

// Runs program with arguments in directory dir.
inline RunResult runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& arguments,
                            const RunSetup& setup)
{
    const std::string streams = setup.streamsDir.empty() ? dir : setup.streamsDir;
    const std::string outPath = setup.stdoutPath.empty() ? streams + "/.stdout" : setup.stdoutPath;
    const std::string errPath = streams + "/.stderr";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        ::close(out);
        ::close(err);
        if (setup.inChild)
            setup.inChild();
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    RunResult result;
    if (child > 0 && setup.whileRunning)
        setup.whileRunning(child);
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return result;
    result.peakKiB = usage.ru_maxrss;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (setup.stdoutPath.empty()) {
        result.out = testsupport::readText(outPath);
        std::filesystem::remove(outPath);
    }
    result.err = testsupport::readText(errPath);
    std::filesystem::remove(errPath);
    return result;
}

inline RunResult runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& arguments,
                            const std::function<void()>& inChild = {})
{
    RunSetup setup;
    setup.inChild = inChild;
    return runProgram(program, dir, arguments, setup);
}

// The names in dir that start with a dot: the temporary files an output leaves behind.
inline std::vector<std::string> hiddenNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] == '.' && name != ".stdout" && name != ".stderr")
            names.push_back(name);
    }
    return names;
}

} // namespace quillon
