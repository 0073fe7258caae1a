#include "tests/support/comlogrecords.h"

#include <stdexcept>

namespace quillon::testsupport {

namespace {

constexpr std::size_t kTitleWidth = 32;
constexpr std::size_t kDataWidth = 16;

} // namespace

Bytes comLogAppInfoBlock(std::string_view title, std::uint16_t ticksPerSecond)
{
    Bytes block = encode16(ticksPerSecond);
    appendText(block, title, kTitleWidth);
    return block;
}

Bytes comLogRecord(const ComLogFrame& frame)
{
    if (frame.bytes.size() > kDataWidth)
        throw std::length_error("a communication-log record holds 16 data bytes");
    Bytes record{frame.isSend, frame.padding};
    append32(record, frame.ticks);
    append16(record, frame.length.value_or(static_cast<std::uint16_t>(frame.bytes.size())));
    appendBytes(record, frame.bytes);
    appendFill(record, kDataWidth - frame.bytes.size(), frame.fill);
    return record;
}

Bytes comLogRecord(bool isSend, std::uint32_t ticks, std::initializer_list<std::uint8_t> bytes)
{
    ComLogFrame frame;
    frame.isSend = isSend ? 1 : 0;
    frame.ticks = ticks;
    frame.bytes = bytes;
    return comLogRecord(frame);
}

} // namespace quillon::testsupport
