#include "files/smallfile.h"

#include "files/descriptor.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

std::string sizeText(std::size_t bytes)
{
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes";
}

} // namespace

SmallFileText readSmallFile(const std::string& path, std::size_t most)
{
    SmallFileText result;
    // Opened without waiting, so that a named pipe does not hold the program before it is looked at.
    // Closed on every way out, an allocation that fails included.
    const Descriptor fd = openDescriptor(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!fd.isOpen()) {
        result.problem = "the file cannot be read";
        result.unreadable = true;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problem = "not a regular file";
        return result;
    }
    const std::string tooLarge = "larger than " + sizeText(most) + ", far more than such a file holds";
    if (static_cast<std::uint64_t>(info.st_size) > most) {
        result.problem = tooLarge;
        return result;
    }
    std::string text(most + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.problem = "the file cannot be read";
            result.unreadable = true;
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > most) { // it grew while it was read
        result.problem = tooLarge;
        return result;
    }
    text.resize(filled);
    result.text = std::move(text);
    return result;
}

} // namespace quillon
