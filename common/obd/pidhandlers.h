#pragma once

#include <cstdint>

#include "common/obd/modehandler.h"
#include "common/obd/obdlistener.h"
#include "common/obd/pidinfo.h"

namespace quillon {

// A handler of one PID service: runs the PID walk over the message into one prepared value
// and passes every decoded PID to the listener's callback, in message order.
template <void (ObdListener::*callback)(const PidValue*)>
class PidServiceHandler : public PidHandler {
public:
    int handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                  std::int32_t timeStamp, std::int32_t protocol,
                  std::uint8_t twoByteFuelTrim) override
    {
        // The one value carries every PID of every message, one after another: the walk sets
        // the message's fields and each PID's, and clears what a PID leaves alone; made wholly
        // cleared once, it holds no undefined bytes.
        return decodePidResponse(*this, value_, message, length, ecu, timeStamp, protocol,
                                 twoByteFuelTrim);
    }

    void notify(const PidValue& value) override
    {
        if (listener_ != nullptr)
            (listener_->*callback)(&value);
    }

private:
    PidValue value_{};
};

// Current data (0x41): every decoded PID goes to onCurrentData.
class Mode1Handler : public PidServiceHandler<&ObdListener::onCurrentData> {
};

// Freeze frame (0x42): every decoded PID goes to onFreezeFrame.
class Mode2Handler : public PidServiceHandler<&ObdListener::onFreezeFrame> {
};

} // namespace quillon
