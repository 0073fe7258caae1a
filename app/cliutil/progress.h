#pragma once

// The progress of a long run on a terminal: "PROGRAM: recording N of M: NAME" on one line of
// standard error, rewritten in place for each recording once the run has lasted more than a
// second, and wiped before any message and at the end. Where standard error is no terminal
// nothing is written, so that logs and scripts see the messages alone.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace quillon::cli {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The progress of total recordings on standard error, shown when it is a terminal.
    Progress(const char* program, std::size_t total);
    // The same on out, shown when shown is true, with the time from now and lines cut to fit
    // a terminal of columns columns (a wide character takes two, a combining mark none).
    Progress(const char* program, std::size_t total, std::FILE* out, bool shown, Clock now,
             std::size_t columns);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Recording number (from 1), named name, begins.
    void starting(std::size_t number, const std::string& name);
    // Wipes the line, if one is shown.
    void clear();

    // The shortest run that shows its progress.
    static constexpr std::chrono::milliseconds kQuietTime{1000};

private:
    const char* program_;
    std::size_t total_;
    std::FILE* out_;
    bool shown_;
    Clock now_;
    std::size_t columns_;
    std::chrono::steady_clock::time_point start_;
    bool lineShown_ = false;
};

} // namespace quillon::cli
