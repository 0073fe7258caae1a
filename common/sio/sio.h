#pragma once

#include <cstdint>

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

// All the decoder asks of the serial link: whether a protocol number is one of the CAN
// protocols, 5 to 8. A pure function of the number, asked once per frame.
constexpr bool isCanProtocol(std::int32_t protocol) noexcept
{
    return protocol >= kProtocolCan11Bit250k && protocol <= kProtocolCan29Bit500k;
}

} // namespace quillon
