#include "common/sio/sio.h"

#include <new>

#include "common/obd/palmerrmsg.h"

namespace quillon {

SerialLink& SerialLink::instance()
{
    // Made on the heap and never deleted, so that it outlives every other static object that
    // might still decode during shutdown.
    static SerialLink* const link = new SerialLink();
    return *link;
}

SerialLink::SerialLink(LockMaker makeLock) : lock_(makeLock != nullptr ? makeLock() : nullptr)
{
    if (lock_ == nullptr) {
        reportError("common/sio/sio", __LINE__, "Serial link lock could not be created");
    }
}

std::unique_ptr<std::mutex> SerialLink::makeDefaultLock()
{
    return std::unique_ptr<std::mutex>(new (std::nothrow) std::mutex);
}

bool SerialLink::isCanProtocol(std::int32_t protocol) const
{
    const Guard guard(lock_.get());
    return protocol >= kProtocolCan11Bit250k && protocol <= kProtocolCan29Bit500k;
}

std::int32_t SerialLink::protocol() const
{
    const Guard guard(lock_.get());
    return protocol_;
}

bool isCanProtocol(std::int32_t protocol)
{
    return SerialLink::instance().isCanProtocol(protocol);
}

} // namespace quillon
