#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/util/decimal.h"
#include "files/descriptor.h"
#include "files/fileerror.h"
#include "files/fileidentity.h"

namespace quillon {

// Where an export's output goes, and what it may replace.
struct Destination {
    Destination() = default;
    // A destination that may be replaced, as a save dialog that asked first gives it.
    Destination(std::string pathIn) : path(std::move(pathIn)) {} // NOLINT: a path is a destination
    Destination(const char* pathIn) : path(pathIn) {}            // NOLINT

    std::string path;
    // False: the output never replaces a file; one that appeared meanwhile is refused.
    bool mayReplace = true;
    // The recording being exported: never replaced, truncated or renamed over, by any path.
    std::optional<FileIdentity> source;
    // Called just before the finished output takes the destination's place: the moment at
    // which a race would strike, where tests plant files and links.
    std::function<void()> beforeReplace;
    // How long the output waits for another that holds the old destination locked.
    std::chrono::milliseconds lockWait{10'000};

    // The destination that is standard output.
    static constexpr std::string_view kStandardOutput = "-";
    bool isStandardOutput() const noexcept { return path == kStandardOutput; }
};

// The output file of an export, raw bytes, written in buffered pieces.
//
// A regular file (or a name that does not exist yet) is never written in place: the bytes go
// to a new temporary file beside it, created exclusively, and close() flushes and syncs it
// and puts it in the destination's place in one rename, so the old file survives any failure
// of the new one. A destination that is a symbolic link is replaced as a link; the file it
// points to is left alone. An existing destination that is not a regular file (a terminal, a
// pipe, a device) and standard output are written as they are.
//
// A failed write raises FileError with the destination's path, and the output is then
// failed: close() removes the temporary file without a further message. An output that is
// destroyed without close() (an error or a signal on its way out) removes its temporary file
// too. A short write is a disk-full error.
class OutputFile {
public:
    explicit OutputFile(const Destination& destination); // throws FileError
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The common case, a piece that fits in the buffer, is inline: a CSV is written in many
    // small pieces, and a call and a library copy for each would cost more than the copy.
    void write(const void* bytes, std::size_t count)
    {
        if (fd_ >= 0 && count != 0 && count <= kBufferSize - bufferFill_) {
            std::memcpy(buffer_.get() + bufferFill_, bytes, count);
            bufferFill_ += count;
            return;
        }
        writePastBuffer(bytes, count);
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void write(char c)
    {
        if (fd_ >= 0 && bufferFill_ < kBufferSize) {
            buffer_[bufferFill_++] = static_cast<unsigned char>(c);
            return;
        }
        writePastBuffer(&c, 1);
    }
    // Formats a piece of at most `most` bytes (no more than kBufferSize) straight into the
    // buffer, which saves building it elsewhere and copying it: format(char* at) writes the
    // piece at `at` and gives its end. A format that raises leaves nothing of its piece behind.
    template <typename Format>
    void writeFormatted(std::size_t most, Format&& format)
    {
        if (fd_ < 0 || most > kBufferSize - bufferFill_)
            makeRoom(most);
        char* const at = reinterpret_cast<char*>(buffer_.get() + bufferFill_);
        char* const end = std::forward<Format>(format)(at);
        bufferFill_ += static_cast<std::size_t>(end - at);
    }
    // Writes n as plain signed decimal: no leading zeros or blanks, "-" only when negative.
    void writeDecimal(std::int64_t n)
    {
        writeFormatted(kMaxDecimal64, [n](char* at) { return putDecimal(at, n); });
    }
    // Writes out what is buffered, so that a failure to write it is raised here and not later.
    void flush();
    // Writes out the buffer, syncs the file and puts it in the destination's place; failures
    // are raised here. An output that failed before is removed instead, silently. Once
    // closed, the file takes no more writes (they raise the general kind).
    void close();
    // True once a write, flush or close has failed.
    bool failed() const noexcept { return failed_; }
    // The destination's full path, as its messages show it.
    const std::string& path() const noexcept { return fullPath_; }

    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    // A write that does not fit in what is left of the buffer, an empty one (which copies
    // nothing) or one to a closed file.
    void writePastBuffer(const void* bytes, std::size_t count);
    // Writes out the buffer so that a piece of `most` bytes fits; raises for a closed file.
    void makeRoom(std::size_t most);
    void flushBuffer();
    void writeAll(const unsigned char* bytes, std::size_t count);
    // Asks the system to start writing the temporary file's new bytes to the disk, a megabyte
    // at a time, without waiting for it.
    void startWriteback(std::size_t count) noexcept;
    // Raises the failure of error, after marking the output failed.
    [[noreturn]] void fail(int error);
    [[noreturn]] void fail(FileErrorKind kind);
    // Puts the finished temporary file in the destination's place.
    void replaceDestination();
    // Removes the temporary file, if there is one, and closes what is open.
    void discard() noexcept;

    // What is open is closed on every way out, a constructor that fails after an open included.
    int fd_ = -1;                 // the descriptor written: file_'s, or standard output's
    Descriptor file_;             // the temporary file or the device; nothing for standard output
    bool failed_ = false;
    Destination destination_;
    std::string fullPath_;
    Descriptor folder_;           // the destination's folder, where the temporary file is
    std::string tempName_;        // the temporary file's name in it; empty: written in place
    Descriptor destinationLock_;  // the old destination, held locked until it is replaced
    std::size_t bufferFill_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t written_ = 0;       // bytes of the temporary file written so far
    std::uint64_t writebackFrom_ = 0; // the first of them whose writing to the disk is not started
};

} // namespace quillon
