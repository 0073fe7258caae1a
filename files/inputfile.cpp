// Reading a recording: opened once, shared with other readers, read through one buffer.

#include "files/inputfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/posix.h"

namespace quillon {

namespace {

using posix::raise;

// Opens path with flags and takes a shared lock: any number of readers may read one recording
// at once, while a program that holds it locked for writing keeps them out.
// An empty path names no file at all and is reported as an invalid path without asking the
// system. What the system says of the open file is left in info.
Descriptor openLocked(const std::string& path, int flags, struct stat& info)
{
    if (path.empty())
        throw FileError(FileErrorKind::invalidPath, path);
    // Opened without waiting, so that a named pipe without a partner does not hang the
    // program; reads and writes wait as usual afterwards.
    Descriptor fd = openDescriptor(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (!fd.isOpen())
        raise(errno, path);
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) < 0)
        raise(errno, path);
    if (::fstat(fd.get(), &info) != 0)
        raise(errno, path);
    // A directory is not a file that can be read as bytes.
    if (S_ISDIR(info.st_mode))
        raise(EISDIR, path);
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        raise(errno, path);
    return fd;
}

} // namespace

struct InputFile::Opened {
    struct stat info {};
};

InputFile::InputFile(const std::string& path) : InputFile(path, Opened{})
{
}

InputFile::InputFile(const std::string& path, Opened opened)
    : fd_(openLocked(path, O_RDONLY, opened.info)),
      piped_(!S_ISREG(opened.info.st_mode) && !S_ISBLK(opened.info.st_mode)),
      fullPath_(posix::fullPathOf(path)),
      identity_(posix::identityOf(opened.info)),
      buffer_(std::make_unique<unsigned char[]>(kBufferSize))
{
    if (piped_)
        readWholePipe();
}

void InputFile::readWholePipe()
{
    // One block of the largest size, left uninitialised: the system gives it pages only as the
    // bytes arrive, so a short pipe costs what it holds. The bytes are then kept at their size.
    const std::unique_ptr<unsigned char[]> whole(new unsigned char[kMostPipeBytes + 1]);
    std::size_t filled = 0;
    while (filled <= kMostPipeBytes) {
        const ssize_t got = ::read(fd_.get(), whole.get() + filled, kMostPipeBytes + 1 - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raise(errno, fullPath_);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMostPipeBytes)
        throw FileError(FileErrorKind::pipeTooLong, fullPath_);
    contents_.assign(whole.get(), whole.get() + filled);
}

std::size_t InputFile::preadAll(std::uint64_t offset, unsigned char* into, std::size_t count)
{
    if (piped_) {
        if (offset >= contents_.size())
            return 0;
        const std::size_t take = std::min<std::size_t>(count, contents_.size() - static_cast<std::size_t>(offset));
        std::memcpy(into, contents_.data() + offset, take);
        return take;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_.get(), into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raise(errno, fullPath_);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void InputFile::fillBuffer(std::uint64_t position, std::size_t wanted)
{
    std::uint64_t start = position;
    const bool backwards = bufferFill_ > 0 && position < bufferStart_;
    if (backwards) {
        const std::uint64_t end = position + wanted;
        start = end > kBufferSize ? end - kBufferSize : 0;
    }
    bufferFill_ = 0;
    bufferStart_ = start;
    bufferFill_ = preadAll(start, buffer_.get(), kBufferSize);
}

std::size_t InputFile::read(void* buffer, std::size_t count)
{
    auto* into = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t end = bufferStart_ + bufferFill_;
        if (position_ >= bufferStart_ && position_ < end) {
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(end - position_, count - done));
            std::memcpy(into + done, buffer_.get() + (position_ - bufferStart_), take);
            position_ += take;
            done += take;
            continue;
        }
        const std::size_t wanted = count - done;
        if (wanted >= kBufferSize) {
            const std::size_t got = preadAll(position_, into + done, wanted);
            position_ += got;
            done += got;
            break;
        }
        fillBuffer(position_, wanted);
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFill_)
            break; // the file ends before position_
    }
    return done;
}

void InputFile::seek(std::uint64_t offset)
{
    // Offsets beyond what the system can address cannot be reached at all.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) / 2)
        throw FileError(FileErrorKind::seekFailed, fullPath_);
    position_ = offset;
}

bool isSameFile(const InputFile& source, const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    return source.identity() == posix::identityOf(info);
}

} // namespace quillon
