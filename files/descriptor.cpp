#include "files/descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quillon {

int Descriptor::close() noexcept
{
    if (fd_ < 0)
        return 0;
    // Linux closes the descriptor even when close is interrupted: it is never closed twice.
    return ::close(std::exchange(fd_, -1));
}

Descriptor openDescriptorAt(int folder, const char* path, int flags, unsigned mode) noexcept
{
    int fd;
    do {
        fd = ::openat(folder, path, flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return Descriptor(fd);
}

Descriptor openDescriptor(const char* path, int flags, unsigned mode) noexcept
{
    return openDescriptorAt(AT_FDCWD, path, flags, mode);
}

} // namespace quillon
