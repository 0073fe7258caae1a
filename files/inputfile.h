#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/descriptor.h"
#include "files/fileerror.h"
#include "files/fileidentity.h"

namespace quillon {

// A file opened for reading only, raw bytes, shared with other readers while open. A file that
// cannot be read at an offset (a pipe, standard input, a process substitution) is read whole
// when it is opened, up to kMostPipeBytes; a longer one is refused as pipeTooLong. Reads are buffered but
// return exactly the bytes of the file; a read at the end returns fewer bytes without error.
class InputFile {
public:
    // The file is closed, and its lock released, on every way out: a failure after the open
    // (an allocation, a pipe too long) included.
    explicit InputFile(const std::string& path); // throws FileError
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
    // The most of a pipe that is kept (the text of pipeTooLong says it): a recording read from a
    // pipe is read whole, as the readers go back and forth in it.
    static constexpr std::size_t kMostPipeBytes = 64 * 1024 * 1024;

private:
    // The open file and what the system said of it, asked once.
    struct Opened;
    InputFile(const std::string& path, Opened opened);

    // Loads the buffer with a window of the file that holds `position`, laid out for the
    // direction of travel: forward reads get the bytes after it, backward reads the bytes
    // before it, so that records read from the last to the first cost one system call per
    // window and not one each.
    void fillBuffer(std::uint64_t position, std::size_t wanted);
    // Reads from the file at offset until count bytes arrived or the file ended.
    std::size_t preadAll(std::uint64_t offset, unsigned char* into, std::size_t count);

    // Reads a file that cannot be read at an offset (a pipe) whole into contents_, up to
    // kMostPipeBytes.
    void readWholePipe();

    Descriptor fd_; // first, so that it is closed when any member after it fails
    bool piped_ = false;                   // the bytes are those of contents_
    std::vector<unsigned char> contents_; // the whole of a piped file
    std::string fullPath_;
    FileIdentity identity_;
    std::uint64_t bufferStart_ = 0; // file offset of buffer_[0]
    std::size_t bufferFill_ = 0;    // valid bytes in buffer_
    std::uint64_t position_ = 0;    // logical read position
    std::unique_ptr<unsigned char[]> buffer_;
};

// True when path names the file that is open as source (the same device and inode).
bool isSameFile(const InputFile& source, const std::string& path);

} // namespace quillon
