#pragma once

// Provisional declarations of the PID value interface, as agreed for the PID decoder; the
// decoder's own header replaces this file when it lands.

#include <cstdint>

namespace quillon {

// The decoded value of one mode 1 or 2 PID.
struct PidValue {
    std::uint8_t mode;
    std::uint8_t ecu;
    std::int32_t timeStamp;
    std::uint8_t pid;
    char auxText[12];
    char auxUnit[12];
    std::uint8_t rawData[15];
    std::uint8_t hasEnglish;
    char englishText[15];
    std::int32_t englishValue;
    char metricText[12];
    std::int32_t metricValue;
};

// Receives every PID value that decodePidResponse decodes, one call per PID.
class PidNotifier {
public:
    virtual void notify(const PidValue& value) = 0;

protected:
    ~PidNotifier() = default;
};

int decodePidResponse(PidNotifier& handler, PidValue& value, const std::uint8_t* response,
                      std::uint16_t length, std::uint8_t ecu, std::int32_t timeStamp,
                      std::int32_t protocol, std::uint8_t twoByteFuelTrim);

} // namespace quillon
