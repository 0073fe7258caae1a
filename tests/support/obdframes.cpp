#include "tests/support/obdframes.h"

#include "tests/support/livedatarecording.h"

namespace quillon::testsupport {

Bytes textBytes(std::string_view characters, std::size_t width)
{
    Bytes bytes(characters.begin(), characters.end());
    bytes.resize(width, 0);
    return bytes;
}

Bytes joinBytes(std::initializer_list<Bytes> pieces)
{
    Bytes all;
    for (const Bytes& piece : pieces)
        appendBytes(all, piece);
    return all;
}

Bytes withHeader(Bytes sample, std::uint8_t first, std::uint8_t second, std::uint8_t third)
{
    sample[2] = first;
    sample[3] = second;
    sample[4] = third;
    std::uint8_t check = 0;
    for (std::size_t i = 0; i + 1 < sample.size(); ++i)
        check = static_cast<std::uint8_t>(check + sample[i]);
    sample.back() = check;
    return sample;
}

std::vector<Bytes> canAnswer(std::uint16_t id, const Bytes& message)
{
    std::vector<Bytes> frames;
    if (message.size() <= 7) {
        Bytes area{static_cast<std::uint8_t>(message.size())};
        appendBytes(area, message);
        frames.push_back(canSample(area));
    } else {
        frames = canMultiFrame(message);
    }
    for (Bytes& frame : frames)
        frame = withHeader(frame, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x00);
    return frames;
}

Bytes olderAnswer(std::uint8_t responseCode, std::uint8_t address, const Bytes& message)
{
    return withHeader(liveSample(responseCode, message), 0x48, 0x6B, address);
}

void append(std::vector<Bytes>& samples, const std::vector<Bytes>& frames)
{
    samples.insert(samples.end(), frames.begin(), frames.end());
}

namespace {

// A CAN command to identifier id carrying the ISO 15765-2 frame bytes.
Bytes canCommand(std::uint8_t command, std::uint16_t id, const Bytes& frame)
{
    Bytes request = {0x2D, command, 0x00, 0x00, static_cast<std::uint8_t>(id >> 8),
                     static_cast<std::uint8_t>(id)};
    appendBytes(request, frame);
    return request;
}

} // namespace

Bytes canRequest(const Bytes& message, std::uint8_t command)
{
    return canCommand(command, 0x7DF, joinBytes({{static_cast<std::uint8_t>(message.size())}, message}));
}

Bytes canFlowControl(std::uint16_t id, std::uint8_t command)
{
    return canCommand(command, static_cast<std::uint16_t>(id - 8), {0x30, 0x00, 0x00});
}

Bytes vpwRequest(const Bytes& message)
{
    Bytes request = {0x2D, 0x02, static_cast<std::uint8_t>(3 + message.size()), 0x68, 0x6A, 0xF1};
    appendBytes(request, message);
    return request;
}

} // namespace quillon::testsupport
