// The replacement rules of an output: where its temporary file goes, and how it takes the
// destination's place.

#include "files/replacement.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/util/hexdigits.h"
#include "files/fileerror.h"
#include "files/posix.h"

namespace quillon::replacement {

namespace {

// The temporary file of the output being written, for the signal handlers: a fixed buffer,
// since a handler may not allocate.
char signalTempName[NAME_MAX + 1] = {};
volatile std::sig_atomic_t signalTempFolder = -1;

constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kNumberDigits = 16;
// A dot, the name, a dot, the number and the end.
constexpr std::size_t kTempExtra = 1 + 1 + kNumberDigits + kTempEnd.size();

// When this run began: a temporary file older than that, and unlocked, is a killed export's.
// The margin covers the coarse clock of file times.
const struct timespec kRunStart = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();
constexpr long kTimeMarginNs = 100'000'000;

bool olderThanRun(const struct timespec& time) noexcept
{
    struct timespec start = kRunStart;
    start.tv_nsec -= kTimeMarginNs;
    if (start.tv_nsec < 0) {
        start.tv_nsec += 1'000'000'000;
        start.tv_sec -= 1;
    }
    return time.tv_sec < start.tv_sec || (time.tv_sec == start.tv_sec && time.tv_nsec < start.tv_nsec);
}

// The destination's name as temporary names carry it: cut, on a character's boundary, so that
// the temporary name is no longer than a name may be.
std::string_view nameInTemp(std::string_view name) noexcept
{
    const std::size_t most = NAME_MAX - kTempExtra;
    if (name.size() <= most)
        return name;
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// True when name is a temporary file's name for a destination whose name in temps is stem.
bool isTempNameOf(std::string_view name, std::string_view stem) noexcept
{
    if (name.size() != stem.size() + kTempExtra || name[0] != '.' || name.substr(1, stem.size()) != stem ||
        name[1 + stem.size()] != '.' || name.substr(name.size() - kTempEnd.size()) != kTempEnd)
        return false;
    for (const char c : name.substr(2 + stem.size(), kNumberDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::uint64_t nextNumber(unsigned attempt) noexcept
{
    static std::uint64_t counter = 0;
    return (static_cast<std::uint64_t>(::getpid()) << 32) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++counter * 0x9E3779B97F4A7C15ull) ^ attempt;
}

void rememberForSignals(int folder, const std::string& name) noexcept
{
    signalTempFolder = -1;
    if (name.size() >= sizeof signalTempName)
        return;
    std::memcpy(signalTempName, name.c_str(), name.size() + 1);
    signalTempFolder = folder;
}

bool renameNoReplace(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::linkat(folder, from, AT_FDCWD, to, 0) != 0)
        return false;
    ::unlinkat(folder, from, 0);
    return true;
}

} // namespace

SignalsHeld::SignalsHeld() noexcept
{
    sigset_t block;
    sigemptyset(&block);
    for (const int signal : kCleanUpSignals)
        sigaddset(&block, signal);
    ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

SignalsHeld::~SignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

std::string tempName(const std::string& destinationName, std::uint64_t number)
{
    char digits[kNumberDigits];
    for (char& digit : digits) {
        digit = lowerHexDigitOf(static_cast<unsigned>(number));
        number >>= 4;
    }
    std::string name(1, '.');
    name += nameInTemp(destinationName);
    name += '.';
    name.append(digits, kNumberDigits);
    name += kTempEnd;
    return name;
}

Descriptor openFolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    Descriptor fd = openDescriptor(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd.isOpen())
        posix::raise(errno, path);
    return fd;
}

int removeStaleTemps(int folder, const std::string& destinationName) noexcept
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return 0;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return 0;
    }
    ::rewinddir(dir);
    const std::string_view stem = nameInTemp(destinationName);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!isTempNameOf(entry->d_name, stem))
            continue;
        const Descriptor fd =
            openDescriptorAt(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (!fd.isOpen())
            continue;
        struct stat info {};
        // A running export holds its file locked; the lock is taken before anything of this
        // run, so an unlocked file as old as that is left over.
        if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && olderThanRun(info.st_mtim) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

TempFile createTemp(int folder, const std::string& path, const struct stat* replaced)
{
    TempFile temp;
    const std::string destinationName = std::filesystem::path(path).filename().string();
    for (unsigned attempt = 0;; ++attempt) {
        temp.name = tempName(destinationName, nextNumber(attempt));
        // A signal between the creation and the registration would leave the file behind.
        SignalsHeld held;
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        temp.fd = openDescriptorAt(folder, temp.name.c_str(), flags, 0666);
        if (temp.fd.isOpen()) {
            (void)::flock(temp.fd.get(), LOCK_EX | LOCK_NB);
            rememberForSignals(folder, temp.name);
            if (replaced != nullptr)
                (void)::fchmod(temp.fd.get(), replaced->st_mode & 07777);
            return temp;
        }
        if (errno != EEXIST || attempt >= 100)
            posix::raise(errno, path);
    }
}

void removeTemp(int folder, const std::string& tempName) noexcept
{
    SignalsHeld held;
    ::unlinkat(folder, tempName.c_str(), 0);
    signalTempFolder = -1;
}

void removeTempOnSignal() noexcept
{
    const int folder = signalTempFolder;
    if (folder >= 0)
        ::unlinkat(folder, signalTempName, 0);
}

void putInPlace(int folder, const std::string& tempName, const std::string& toPath, bool mayReplace,
                const std::optional<FileIdentity>& source, const std::string& messagePath)
{
    const char* from = tempName.c_str();
    const char* to = toPath.c_str();
    SignalsHeld held;
    if (!mayReplace) {
        if (renameNoReplace(folder, from, to)) {
            signalTempFolder = -1;
            return;
        }
        if (errno == EEXIST)
            throw FileError(FileErrorKind::alreadyExists, messagePath);
        posix::raise(errno, messagePath);
    }
    // The new file and whatever is at the destination swap places in one step; what was there
    // is then looked at under the temporary name and removed, unless it is the recording or a
    // directory, which go back where they were.
    for (int attempt = 0;; ++attempt) {
        if (::renameat2(folder, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            struct stat old {};
            if (::fstatat(folder, from, &old, AT_SYMLINK_NOFOLLOW) == 0) {
                const bool isSource = source && posix::identityOf(old) == *source;
                if (isSource || S_ISDIR(old.st_mode)) {
                    const FileErrorKind kind = isSource ? FileErrorKind::isTheRecording : FileErrorKind::accessDenied;
                    if (::renameat2(folder, from, AT_FDCWD, to, RENAME_EXCHANGE) != 0) {
                        signalTempFolder = -1; // no signal handler removes it either
                        throw LeftUnderTemporaryName(kind, messagePath);
                    }
                    throw FileError(kind, messagePath);
                }
            }
            ::unlinkat(folder, from, 0);
            signalTempFolder = -1;
            return;
        }
        if (errno == ENOENT) {
            // Nothing there: the new file goes in unless something arrived meanwhile.
            if (renameNoReplace(folder, from, to)) {
                signalTempFolder = -1;
                return;
            }
            if (errno == EEXIST && attempt < 3)
                continue;
        } else if ((errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot swap: a plain replacing rename, which never moves a
            // directory away (it fails on one).
            if (::renameat(folder, from, AT_FDCWD, to) == 0) {
                signalTempFolder = -1;
                return;
            }
        }
        posix::raise(errno, messagePath);
    }
}

} // namespace quillon::replacement
