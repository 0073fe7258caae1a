#pragma once

#include <cstddef>
#include <cstdint>

#include "common/obd/modehandler.h"
#include "common/obd/obdlistener.h"
#include "common/obd/pidinfo.h"

namespace quillon {

// A handler of one PID service: runs the PID walk over the message and passes the values of
// all its PIDs, in message order, to the listener's callback in one call.
template <void (ObdListener::*callback)(const PidValue*, std::size_t)>
class PidServiceHandler : public ModeHandler {
public:
    int handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                  std::int32_t timeStamp, std::int32_t protocol,
                  std::uint8_t twoByteFuelTrim) override
    {
        const std::size_t count =
            decodePidResponse(values_, message, length, ecu, timeStamp, protocol, twoByteFuelTrim);
        if (count == 0)
            return 1;
        if (listener_ != nullptr)
            (listener_->*callback)(values_, count);
        return 0;
    }

private:
    // Reused for every message; made wholly cleared once, they hold no undefined bytes.
    PidValue values_[kMostPidEntries]{};
};

// Current data (0x41): the decoded PIDs go to onCurrentDataValues.
class Mode1Handler final : public PidServiceHandler<&ObdListener::onCurrentDataValues> {
};

// Freeze frame (0x42): the decoded PIDs go to onFreezeFrameValues.
class Mode2Handler final : public PidServiceHandler<&ObdListener::onFreezeFrameValues> {
};

} // namespace quillon
