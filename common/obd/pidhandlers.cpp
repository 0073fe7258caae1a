#include "common/obd/pidhandlers.h"

namespace quillon {

namespace {

// One prepared value carries every PID of the message, one after another. It starts wholly
// cleared, so that no field a PID leaves alone holds undefined bytes.
int walkPids(PidHandler& handler, const std::uint8_t* message, std::uint16_t length,
             std::uint8_t ecu, std::int32_t timeStamp, std::int32_t protocol,
             std::uint8_t twoByteFuelTrim)
{
    PidValue value{};
    return decodePidResponse(handler, value, message, length, ecu, timeStamp, protocol,
                             twoByteFuelTrim);
}

} // namespace

int Mode1Handler::handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                            std::int32_t timeStamp, std::int32_t protocol,
                            std::uint8_t twoByteFuelTrim)
{
    return walkPids(*this, message, length, ecu, timeStamp, protocol, twoByteFuelTrim);
}

void Mode1Handler::notify(const PidValue& value)
{
    if (listener_ != nullptr)
        listener_->onCurrentData(&value);
}

int Mode2Handler::handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                            std::int32_t timeStamp, std::int32_t protocol,
                            std::uint8_t twoByteFuelTrim)
{
    return walkPids(*this, message, length, ecu, timeStamp, protocol, twoByteFuelTrim);
}

void Mode2Handler::notify(const PidValue& value)
{
    if (listener_ != nullptr)
        listener_->onFreezeFrame(&value);
}

} // namespace quillon
