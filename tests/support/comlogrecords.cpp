#include "tests/support/comlogrecords.h"

#include <stdexcept>

namespace quillon::testsupport {

namespace {

constexpr std::size_t kTitleWidth = 32;
constexpr std::size_t kDataWidth = 16;
constexpr std::size_t kSentFrameLength = 15;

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

Bytes checkedFrame(Bytes bytes, std::size_t length)
{
    bytes.resize(length - 1, 0);
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        check = static_cast<std::uint8_t>(check + bytes[i]);
    bytes.push_back(check);
    return bytes;
}

ComLog& ComLog::send(const Bytes& bytes)
{
    ComLogFrame frame;
    frame.isSend = 1;
    frame.ticks = ticks_++;
    frame.bytes = bytes.size() < kSentFrameLength ? checkedFrame(bytes, kSentFrameLength) : bytes;
    builder_.addRecord(comLogRecord(frame));
    return *this;
}

ComLog& ComLog::receive(const Bytes& bytes, std::optional<std::uint16_t> length)
{
    ComLogFrame frame;
    frame.ticks = ticks_++;
    frame.bytes = bytes;
    frame.length = length;
    builder_.addRecord(comLogRecord(frame));
    return *this;
}

ComLog& ComLog::receive(const std::vector<Bytes>& frames)
{
    for (const Bytes& frame : frames)
        receive(frame);
    return *this;
}

ComLog& ComLog::wait(std::uint32_t ticks)
{
    ticks_ += ticks;
    return *this;
}

PdbBuilder ComLog::recording(std::string_view title, std::uint16_t ticksPerSecond) const
{
    PdbBuilder builder = builder_;
    builder.type(kComLogType).appInfo(comLogAppInfoBlock(title, ticksPerSecond));
    return builder;
}

std::vector<ComLogRec> ComLog::records() const
{
    const PdbBuilder builder = recording("Scan", 100);
    const Bytes file = builder.build();
    const std::size_t n = builder.recordCount();
    std::vector<ComLogRec> records;
    for (std::size_t k = 0; k < n; ++k)
        records.push_back(ComLogRec::decode(file.data() + 114 + 8 * n + ComLogRec::kSize * k));
    return records;
}

} // namespace quillon::testsupport
