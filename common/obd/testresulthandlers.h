#pragma once

#include <cstdint>

#include "common/obd/modehandler.h"

namespace quillon {

// Oxygen-sensor monitoring results (0x45): one record per message, whatever the test id.
class O2SensorHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;
};

// On-board monitoring test results (0x46): one record per nine-byte test whose unit-and-scaling
// id is known, or one record holding the support bytes of a support request.
class MonitorHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;
};

// Control of an on-board system (0x48, and the negative response 0x7F 0x08).
class ControlHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;
};

} // namespace quillon
