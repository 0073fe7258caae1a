#pragma once

#include <cstdint>

#include "common/obd/modehandler.h"

namespace quillon {

// Current data (0x41): every decoded PID goes to onCurrentData.
class Mode1Handler : public PidHandler {
public:
    int handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                  std::int32_t timeStamp, std::int32_t protocol,
                  std::uint8_t twoByteFuelTrim) override;
    void notify(const PidValue& value) override;
};

// Freeze frame (0x42): every decoded PID goes to onFreezeFrame.
class Mode2Handler : public PidHandler {
public:
    int handlePid(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                  std::int32_t timeStamp, std::int32_t protocol,
                  std::uint8_t twoByteFuelTrim) override;
    void notify(const PidValue& value) override;
};

} // namespace quillon
