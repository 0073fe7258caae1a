#include "recording/responder.h"

#include "common/util/hexdigits.h"

namespace quillon {

namespace {

// Frame bytes before the header.
constexpr std::size_t kHeader = 2;

// The kinds of responder key, in the key's top byte; the value in the 24 bits below. A 29-bit
// identifier read from three header bytes always has the priority 0x18 on top, so its low 24
// bits name it.
constexpr std::uint32_t kCanIdentifier = 1u << 24;
constexpr std::uint32_t kCanExtended = 2u << 24;
constexpr std::uint32_t kSenderAddress = 3u << 24;
constexpr std::uint32_t kCanExtendedPriority = 0x18;

} // namespace

std::uint32_t responderKey(const RecvFrame& frame, bool isCan, CanIdWidth session) noexcept
{
    const std::uint8_t* h = frame.bytes + kHeader;
    if (!isCan)
        return kSenderAddress | h[2];
    const CanIdentifier identifier = receivedCanIdentifier(h, session);
    return (identifier.extended ? kCanExtended : kCanIdentifier) | (identifier.id & 0xFFFFFFu);
}

std::string responderLabel(std::uint32_t key)
{
    std::string label;
    const std::uint32_t value = key & 0xFFFFFF;
    switch (key & 0xFF000000u) {
    case kCanIdentifier:
        appendHexDigits(label, value, 3);
        break;
    case kCanExtended:
        appendHexDigits(label, kCanExtendedPriority, 2);
        appendHexDigits(label, value, 6);
        break;
    default:
        appendHexDigits(label, value, 2);
        break;
    }
    return label;
}

} // namespace quillon
