#pragma once

// An open file descriptor with one owner, closed when the owner is done with it: on every path
// out of a constructor that throws after the open, an early return or an exception. Closing
// it releases the lock taken through it (flock), as the lock belongs to the open file.

#include <utility>

namespace quillon {

class Descriptor {
public:
    Descriptor() noexcept = default;
    // Takes fd over (a negative fd: nothing open).
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Closes it now and gives what the system said: 0, or -1 with errno set (an interrupted
    // close has closed the descriptor all the same). Nothing open gives 0.
    int close() noexcept;
    // Closes it now, whatever the system says.
    void reset() noexcept
    {
        if (fd_ >= 0)
            (void)close();
    }

private:
    int fd_ = -1;
};

// Opens path as open(2) does, again when a signal interrupts it; nothing open (and errno set)
// when it fails.
Descriptor openDescriptor(const char* path, int flags, unsigned mode = 0) noexcept;
Descriptor openDescriptorAt(int folder, const char* path, int flags, unsigned mode = 0) noexcept;

} // namespace quillon
