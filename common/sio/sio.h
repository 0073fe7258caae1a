#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace quillon {

// The numbering of the vehicle protocols that every received frame carries. Two numbers stand
// for PWM; 5 to 8 are the CAN protocols.
enum ObdProtocol : std::int32_t {
    kProtocolVpw = 0,
    kProtocolIso = 1,
    kProtocolPwm = 2,
    kProtocolPwmSecond = 3,
    kProtocolKwp = 4,
    kProtocolCan11Bit250k = 5,
    kProtocolCan11Bit500k = 6,
    kProtocolCan29Bit250k = 7,
    kProtocolCan29Bit500k = 8,
};

// The serial link to the vehicle interface, as far as the decoder uses it: one object per
// process with the only lock of the program, asked whether a protocol number is a CAN one.
class SerialLink {
public:
    // Makes the lock of a new link; a null result means that no lock could be created.
    using LockMaker = std::unique_ptr<std::mutex> (*)();

    // The process-wide link, created on the first call and never destroyed.
    static SerialLink& instance();

    // A link whose lock comes from makeLock. A lock that cannot be created is reported once,
    // here, and the link then works without one: no operation enters a lock that is not there.
    explicit SerialLink(LockMaker makeLock = makeDefaultLock);
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // True for the CAN protocol numbers 5 to 8, whatever the link's own protocol.
    bool isCanProtocol(std::int32_t protocol) const;
    // The link's current protocol number, 3 (kProtocolPwmSecond) from creation.
    std::int32_t protocol() const;
    bool hasLock() const { return lock_ != nullptr; }

    static std::unique_ptr<std::mutex> makeDefaultLock();

private:
    // Holds the link's lock for one operation, or nothing when there is no lock.
    class Guard {
    public:
        explicit Guard(std::mutex* lock) : lock_(lock)
        {
            if (lock_ != nullptr) {
                lock_->lock();
            }
        }
        ~Guard()
        {
            if (lock_ != nullptr) {
                lock_->unlock();
            }
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::mutex* lock_;
    };

    std::unique_ptr<std::mutex> lock_;
    std::int32_t protocol_ = kProtocolPwmSecond;
};

// SerialLink::instance().isCanProtocol(protocol).
bool isCanProtocol(std::int32_t protocol);

} // namespace quillon
