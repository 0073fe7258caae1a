#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// The kinds of file failure, each with the one message text the user sees.
enum class FileErrorKind {
    general,
    notFound,
    invalidPath,
    tooManyOpenFiles,
    accessDenied,
    directoryFull,
    seekFailed,
    hardwareError,
    sharingViolation,
    lockingViolation,
    diskFull,
    pastTheEnd,
};

// The text of a kind, with "%1" standing for the path.
std::string_view fileErrorText(FileErrorKind kind) noexcept;

// A failed file operation: its kind and the path of the file concerned.
class FileError : public std::exception {
public:
    FileError(FileErrorKind kind, std::string path);

    FileErrorKind kind() const noexcept { return kind_; }
    const std::string& path() const noexcept { return path_; }
    // The kind's text with "%1" replaced by the path, cut to at most 255 characters.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    FileErrorKind kind_;
    std::string path_;
    std::string message_;
};

// The one place where operating-system error numbers become kinds.
FileErrorKind fileErrorKindFromErrno(int error) noexcept;

// Which file a name or an open file is: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened for reading only, raw bytes, not shared while open. Reads are buffered but
// return exactly the bytes of the file; a read at the end returns fewer bytes without error.
class InputFile {
public:
    explicit InputFile(const std::string& path); // throws FileError
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to count bytes; returns how many were read (fewer only at the end of the file).
    std::size_t read(void* buffer, std::size_t count);
    // Moves to offset bytes from the start; moving past the end is no error.
    void seek(std::uint64_t offset);
    // Reads up to count bytes at offset, as seek and read do: the file's position is its own,
    // so every pass over one open file reads what it asks for, wherever another pass left off.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count)
    {
        seek(offset);
        return read(buffer, count);
    }
    // The full path of the open file, used in the messages of failures after the open.
    const std::string& path() const noexcept { return fullPath_; }
    // The file that is open, whatever has become of its path since.
    FileIdentity identity() const noexcept { return identity_; }

    // Size of the internal read buffer; reads of at least this size bypass it.
    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    // Loads the buffer with a window of the file that holds `position`, laid out for the
    // direction of travel: forward reads get the bytes after it, backward reads the bytes
    // before it, so that records read from the last to the first cost one system call per
    // window and not one each.
    void fillBuffer(std::uint64_t position, std::size_t wanted);
    // Reads from the file at offset until count bytes arrived or the file ended.
    std::size_t preadAll(std::uint64_t offset, unsigned char* into, std::size_t count);

    int fd_ = -1;
    std::string fullPath_;
    FileIdentity identity_;
    std::uint64_t bufferStart_ = 0; // file offset of buffer_[0]
    std::size_t bufferFill_ = 0;    // valid bytes in buffer_
    std::uint64_t position_ = 0;    // logical read position
    std::unique_ptr<unsigned char[]> buffer_;
};

// A file created (or emptied) for writing only, raw bytes, not shared while open. Writes are
// buffered; a short write is a disk-full error. The destructor writes out what is buffered,
// so everything written before an error stays in the file.
class OutputFile {
public:
    explicit OutputFile(const std::string& path); // throws FileError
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
    // Writes n as plain signed decimal: no leading zeros or blanks, "-" only when negative.
    void writeDecimal(std::int64_t n);
    // Writes out what is buffered, so that a failure to write it is raised here and not later.
    void flush();
    // Writes out the buffer and closes the file; failures are raised here. Once closed, the
    // file takes no more writes (they raise the general kind).
    void close();
    const std::string& path() const noexcept { return fullPath_; }

    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    // A write that does not fit in what is left of the buffer, an empty one (which copies
    // nothing) or one to a closed file.
    void writePastBuffer(const void* bytes, std::size_t count);
    void flushBuffer();
    void writeAll(const unsigned char* bytes, std::size_t count);

    int fd_ = -1;
    std::string fullPath_;
    std::size_t bufferFill_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

// True when both paths name the same existing file (the same device and inode), whatever
// links or relative parts lead to it.
bool isSameFile(const std::string& a, const std::string& b);
// True when path names the file that is open as source (the same device and inode).
bool isSameFile(const InputFile& source, const std::string& path);

} // namespace quillon
