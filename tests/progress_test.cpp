// The progress line of a long run on a terminal.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cliutil/progress.h"

namespace quillon::cli {
namespace {

using namespace std::chrono_literals;

// A progress on a memory stream, with a clock the test moves.
class ProgressTest : public ::testing::Test {
protected:
    ~ProgressTest() override
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(buffer_);
    }

    std::FILE* stream()
    {
        stream_ = open_memstream(&buffer_, &size_);
        return stream_;
    }
    std::string written()
    {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }
    Progress::Clock clock()
    {
        return [this] { return std::chrono::steady_clock::time_point(now_); };
    }

    std::chrono::steady_clock::duration now_{};

    // Forgets a stream that the test closed itself, for the next stream().
    void release()
    {
        stream_ = nullptr;
        std::free(buffer_);
        buffer_ = nullptr;
        size_ = 0;
    }

private:
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};

TEST_F(ProgressTest, ShownOnlyOnceTheRunHasLastedASecond)
{
    Progress progress("quillon-export", 3, stream(), true, clock(), 80);
    progress.starting(1, "backup/a.pdb");
    now_ = 900ms;
    progress.starting(2, "backup/b.pdb");
    EXPECT_EQ(written(), "");
    now_ = 1500ms;
    progress.starting(3, "backup/2024/c.pdb");
    EXPECT_EQ(written(), "\r\033[Kquillon-export: recording 3 of 3: backup/2024/c.pdb");
    progress.clear();
    progress.clear(); // wipes once
    EXPECT_EQ(written(), "\r\033[Kquillon-export: recording 3 of 3: backup/2024/c.pdb\r\033[K");
}

TEST_F(ProgressTest, NothingWhereStandardErrorIsNoTerminal)
{
    {
        Progress progress("quillon-export", 2, stream(), false, clock(), 80);
        now_ = 5s;
        progress.starting(1, "a.pdb");
        progress.clear();
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ProgressTest, ALineNeverFillsTheTerminalAndNamesAreEscaped)
{
    std::FILE* out = stream();
    {
        Progress narrow("quillon-report", 12, out, true, clock(), 40);
        now_ = 2s;
        narrow.starting(10, "r\xc3\xa9glage\n.pdb");
    }
    // 39 characters at most, the last column left free, the é counted as one; gone again at the
    // end of the run.
    const std::string cut = "\r\033[Kquillon-report: recording 10 of 12: r\xc3\xa9g\r\033[K";
    EXPECT_EQ(written(), cut);
    Progress wide("quillon-report", 12, out, true, clock(), 80);
    now_ = 3500ms;
    wide.starting(10, "r\xc3\xa9glage\n.pdb");
    // The line break is shown as \n, so the line stays one line.
    EXPECT_EQ(written(), cut + "\r\033[Kquillon-report: recording 10 of 12: r\xc3\xa9glage\\n.pdb");
}

// Names fitted to the terminal by the columns they take there. "quillon-report: recording 1 of
// 1: " takes 34 columns, so a terminal of 41 leaves 6 for the name (the last column stays free).
TEST_F(ProgressTest, ANameIsFittedByTheColumnsItTakesOnTheTerminal)
{
    struct Case {
        const char* what;
        std::string name;
        std::string shown; // what of the name fits in 6 columns
    };
    const std::vector<Case> cases = {
        {"plain", "abcdefgh", "abcdef"},
        // 記録 is two wide characters, 4 columns: two more fit, not a third.
        {"wide", "\u8a18\u9332\u30c7\u30fc\u30bf.pdb", "\u8a18\u9332\u30c7"},
        // A wide character that would need the sixth and a seventh column is left out whole.
        {"wide after narrow", "a\u8a18\u9332\u30c7.pdb", "a\u8a18\u9332"},
        // e and a combining acute: one column, the mark kept with its letter.
        {"combining", "re\u0301glage.pdb", "re\u0301glag"},
        {"combining at the cut", "abcdee\u0301\u0323x", "abcdee\u0301\u0323"},
        // Hangul, full-width Latin.
        {"hangul and full width", "\ud55c\uae00\uff21\uff22", "\ud55c\uae00\uff21"},
        {"fits", "\u8a18\u9332", "\u8a18\u9332"},
    };
    for (const Case& c : cases) {
        std::FILE* out = stream();
        {
            now_ = {};
            Progress progress("quillon-report", 1, out, true, clock(), 41);
            now_ = 2s;
            progress.starting(1, c.name);
        }
        EXPECT_EQ(written(), "\r\033[Kquillon-report: recording 1 of 1: " + c.shown + "\r\033[K") << c.what;
        std::fclose(out);
        release();
    }
}

} // namespace
} // namespace quillon::cli
