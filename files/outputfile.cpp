// The output of an export: written in buffered pieces to a temporary file beside the
// destination, synced, and put in the destination's place.

#include "files/outputfile.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/posix.h"
#include "files/process.h"
#include "files/replacement.h"

namespace quillon {

using posix::identityOf;
using posix::raise;

namespace {

constexpr std::chrono::milliseconds kLockPoll{5};

// Takes the old destination's lock. Another output holds it exclusively while it replaces the
// file, and is waited for; readers hold it shared, and are not (a recording being read is not
// replaced under its reader, this program's own included).
void lockOldDestination(int lock, const std::string& path, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            raise(error, path);
        if (::flock(lock, LOCK_SH | LOCK_NB) == 0) {
            (void)::flock(lock, LOCK_UN);
            raise(error, path);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw FileError(FileErrorKind::heldLocked, path);
        std::this_thread::sleep_for(kLockPoll);
    }
}

} // namespace

OutputFile::OutputFile(const Destination& destination)
    : destination_(destination),
      fullPath_(destination.isStandardOutput() ? std::string("standard output") : posix::fullPathOf(destination.path)),
      buffer_(std::make_unique<unsigned char[]>(kBufferSize))
{
    if (destination.isStandardOutput()) {
        if (standardOutputWasClosed())
            throw FileError(FileErrorKind::closedOutput, fullPath_);
        struct stat out {};
        if (destination.source && ::fstat(STDOUT_FILENO, &out) == 0 && identityOf(out) == *destination.source)
            throw FileError(FileErrorKind::isTheRecording, fullPath_);
        fd_ = STDOUT_FILENO;
        return;
    }
    const std::string& path = destination.path;
    if (path.empty())
        throw FileError(FileErrorKind::invalidPath, path);
    struct stat link {};
    const bool exists = ::lstat(path.c_str(), &link) == 0;
    if (!exists && errno != ENOENT)
        raise(errno, path);
    struct stat target {};
    const bool targetExists = exists && ::stat(path.c_str(), &target) == 0;
    // The recording is never the output, by its own name or through a link.
    if (destination.source &&
        ((exists && identityOf(link) == *destination.source) ||
         (targetExists && identityOf(target) == *destination.source)))
        throw FileError(FileErrorKind::sharingViolation, path);
    if (exists && (S_ISDIR(link.st_mode) || (S_ISLNK(link.st_mode) && targetExists && S_ISDIR(target.st_mode))))
        raise(EISDIR, path);
    // A terminal, a pipe or a device, named directly or through a link: written as it is, and
    // never waited for.
    const struct stat* device = nullptr;
    if (exists && !S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode))
        device = &link;
    else if (exists && S_ISLNK(link.st_mode) && targetExists && !S_ISREG(target.st_mode))
        device = &target;
    // A disk is written over only when asked: one mistyped name would end a file system.
    if ((!device || S_ISBLK(device->st_mode)) && exists && !destination.mayReplace)
        throw FileError(FileErrorKind::alreadyExists, path);

    if (device != nullptr) {
        file_ = openDescriptor(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (!file_.isOpen())
            throw FileError(errno == ENXIO && S_ISFIFO(device->st_mode) ? FileErrorKind::noReader
                                                                         : fileErrorKindFromErrno(errno),
                            path);
        const int status = ::fcntl(file_.get(), F_GETFL);
        if (status >= 0)
            (void)::fcntl(file_.get(), F_SETFL, status & ~O_NONBLOCK);
        fd_ = file_.get();
        return;
    }
    folder_ = replacement::openFolderOf(path);
    replacement::removeStaleTemps(folder_.get(), std::filesystem::path(path).filename().string());
    if (exists && S_ISREG(link.st_mode)) {
        // The file to be replaced is held locked until it is: one that a reader holds is
        // refused before anything is written, one that another output holds waited for.
        destinationLock_ = openDescriptor(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (destinationLock_.isOpen())
            lockOldDestination(destinationLock_.get(), path, destination.lockWait);
    }
    replacement::TempFile temp =
        replacement::createTemp(folder_.get(), path, exists && S_ISREG(link.st_mode) ? &link : nullptr);
    // Moved, not copied: nothing can fail between the temporary file's creation and the
    // moment this output owns it and removes it on its way out.
    tempName_ = std::move(temp.name);
    file_ = std::move(temp.fd);
    fd_ = file_.get();
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard() noexcept
{
    fd_ = -1;
    file_.reset();
    if (!tempName_.empty()) {
        replacement::removeTemp(folder_.get(), tempName_);
        tempName_.clear();
    }
    folder_.reset();
    destinationLock_.reset();
}

void OutputFile::fail(int error)
{
    if (error == EPIPE)
        fail(FileErrorKind::brokenPipe);
    fail(fileErrorKindFromErrno(error));
}

void OutputFile::fail(FileErrorKind kind)
{
    failed_ = true;
    throw FileError(kind, fullPath_);
}

void OutputFile::writeAll(const unsigned char* bytes, std::size_t count)
{
    if (fd_ < 0)
        throw FileError(FileErrorKind::general, fullPath_);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd_, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // A regular file that takes fewer bytes than asked is full; a pipe or terminal may
        // take a write in parts.
        if (static_cast<std::size_t>(put) < count - done && !tempName_.empty())
            fail(FileErrorKind::diskFull);
        if (put == 0)
            fail(FileErrorKind::diskFull);
        done += static_cast<std::size_t>(put);
    }
    startWriteback(count);
}

void OutputFile::startWriteback(std::size_t count) noexcept
{
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // The sync of close() would otherwise wait for all of a large CSV to reach the disk at the
    // end: the disk starts on each megabyte of the temporary file as soon as it is written, while
    // the rest is still being made, and the sync only waits for the last. The sync is still what
    // says that the file is safe; a failure here is left to it.
    if (tempName_.empty())
        return;
    written_ += count;
    constexpr std::uint64_t kWritebackStep = 1024 * 1024;
    if (written_ - writebackFrom_ < kWritebackStep)
        return;
    (void)::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                            static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
#else
    (void)count;
#endif
}

void OutputFile::flushBuffer()
{
    const std::size_t fill = bufferFill_;
    bufferFill_ = 0;
    writeAll(buffer_.get(), fill);
}

void OutputFile::writePastBuffer(const void* bytes, std::size_t count)
{
    if (fd_ < 0)
        throw FileError(FileErrorKind::general, fullPath_);
    if (count == 0)
        return; // nothing to copy; an empty piece may come with a null pointer
    const auto* from = static_cast<const unsigned char*>(bytes);
    flushBuffer();
    if (count >= kBufferSize) {
        writeAll(from, count);
        return;
    }
    std::memcpy(buffer_.get(), from, count);
    bufferFill_ = count;
}

void OutputFile::makeRoom(std::size_t most)
{
    if (fd_ < 0)
        throw FileError(FileErrorKind::general, fullPath_);
    if (most > kBufferSize)
        throw std::length_error("OutputFile: a formatted piece larger than the buffer");
    flushBuffer();
}

void OutputFile::flush()
{
    if (fd_ < 0)
        throw FileError(FileErrorKind::general, fullPath_);
    flushBuffer();
}

void OutputFile::close()
{
    if (fd_ < 0)
        return;
    if (failed_) {
        discard();
        return;
    }
    try {
        flushBuffer();
        if (!tempName_.empty() && ::fsync(fd_) != 0)
            fail(errno);
        fd_ = -1;
        if (file_.close() != 0 && errno != EINTR)
            fail(errno);
        if (!tempName_.empty())
            replaceDestination();
    } catch (...) {
        failed_ = true;
        discard();
        throw;
    }
    discard();
}

void OutputFile::replaceDestination()
{
    if (destination_.beforeReplace)
        destination_.beforeReplace();
    try {
        replacement::putInPlace(folder_.get(), tempName_, destination_.path, destination_.mayReplace,
                                destination_.source, fullPath_);
    } catch (const replacement::LeftUnderTemporaryName&) {
        failed_ = true;
        tempName_.clear(); // the name now holds what was swapped out, not the new file
        throw;
    } catch (const FileError&) {
        failed_ = true;
        throw;
    }
    tempName_.clear();
    // The rename itself reaches the disk with the folder.
    (void)::fsync(folder_.get());
}

} // namespace quillon
