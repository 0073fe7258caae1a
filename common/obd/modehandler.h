#pragma once

#include <cstdint>

#include "common/obd/obdlistener.h"

namespace quillon {

// One response handler of the decoder. handle and handlePid return 0 when the message was
// decoded and 1 when not; no caller looks at the result. A handler calls its listener only
// when one is set.
class ModeHandler {
public:
    virtual ~ModeHandler() = default;

    virtual int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                       std::int32_t timeStamp, std::int32_t protocol)
    {
        (void)message, (void)length, (void)ecu, (void)timeStamp, (void)protocol;
        return 1;
    }

    virtual int handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                          std::int32_t timeStamp, std::int32_t protocol,
                          std::uint8_t twoByteFuelTrim)
    {
        (void)message, (void)length, (void)ecu, (void)timeStamp, (void)protocol;
        (void)twoByteFuelTrim;
        return 1;
    }

    virtual void setListener(ObdListener* listener) { listener_ = listener; }

    ObdListener* listener() const noexcept { return listener_; }

protected:
    ObdListener* listener_ = nullptr; // not owned
};

} // namespace quillon
