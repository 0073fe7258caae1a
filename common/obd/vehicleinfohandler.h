#pragma once

#include <cstdint>

#include "common/obd/modehandler.h"

namespace quillon {

// Vehicle information (0x49): one record per item of the message. The pieces of an answer that
// the older protocols spread over several messages are not joined; each carries its message
// number.
class VehicleInfoHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;
};

} // namespace quillon
