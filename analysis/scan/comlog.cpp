#include "analysis/scan/comlog.h"

#include <algorithm>
#include <cstring>

#include "recording/framedescribe.h"
#include "recording/livedatadb.h"

namespace quillon::analysis {

namespace {

bool asksWithPid(std::uint8_t mode) noexcept
{
    return mode == 0x01 || mode == 0x02 || mode == 0x05 || mode == 0x06 || mode == 0x08 || mode == 0x09;
}

} // namespace

std::optional<RecvFrame> receivedFrame(const ComLogRec& record) noexcept
{
    if (record.isSend != 0 || record.length == 0)
        return std::nullopt;
    std::uint8_t bytes[RecvFrame::size] = {};
    std::memcpy(bytes, record.data.data(), std::min<std::size_t>(record.length, RecvFrame::size));
    return LiveDataDb::frameFromSample(bytes);
}

std::optional<Request> requestOf(const ComLogRec& record) noexcept
{
    if (record.isSend == 0)
        return std::nullopt;
    const std::uint8_t command = record.data[1];
    if (!asksVehicle(command))
        return std::nullopt;
    // Only the record's valid bytes are read: a request cut before its mode asks nothing.
    const bool can = usesCanLayout(command);
    const std::size_t at = can ? 7 : 6;
    const std::size_t valid = std::min<std::size_t>(record.length, record.data.size());
    if (valid <= at)
        return std::nullopt;
    // On CAN a question is a single frame (its first byte the length, 1 to 7); a flow-control
    // frame (0x3N) that lets a long answer go on asks nothing.
    constexpr std::size_t kProtocolControlByte = 6;
    if (can && (record.data[kProtocolControlByte] < 0x01 || record.data[kProtocolControlByte] > 0x07))
        return std::nullopt;
    Request request;
    request.mode = record.data[at];
    if (asksWithPid(request.mode) && valid > at + 1) {
        request.pid = record.data[at + 1];
        if (valid > at + 2)
            request.next = record.data[at + 2];
    }
    return request;
}

} // namespace quillon::analysis
