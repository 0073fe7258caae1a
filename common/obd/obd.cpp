#include "common/obd/obd.h"

#include <algorithm>
#include <cstring>

#include "common/obd/palmerrmsg.h"
#include "common/sio/sio.h"

namespace quillon {

namespace {

constexpr const char* moduleName = "common/obd/obd";

// Handler numbers in the order of Obd::handlers_.
enum HandlerIndex : std::uint8_t {
    mode1,
    mode2,
    storedDtc,
    clearDtc,
    o2Sensor,
    monitor,
    pendingDtc,
    control,
    vehicleInfo,
    dtcStatus,
    dtcByStatus,
    noHandler, // a message that no handler takes
};

// The routing table: message byte 0, the byte 1 it requires (-1 for any) and its handler.
// The PID handlers are run through handlePid, all others through handle.
struct Route {
    std::uint8_t responseCode;
    std::int16_t requiredSecondByte;
    HandlerIndex handler;
};

constexpr Route routes[] = {
    {0x41, -1, mode1},      {0x42, -1, mode2},       {0x43, -1, storedDtc},
    {0x53, -1, storedDtc},  {0x44, -1, clearDtc},    {0x54, -1, clearDtc},
    {0x45, -1, o2Sensor},   {0x46, -1, monitor},     {0x47, -1, pendingDtc},
    {0x48, -1, control},    {0x7F, 0x08, control},   {0x49, -1, vehicleInfo},
    {0x57, -1, dtcStatus},  {0x58, -1, dtcByStatus},
};

// The routing table indexed by message byte 0: a listed code's route, and for every other one a
// route to noHandler. Each code is listed once, so its row is its one route.
constexpr std::array<Route, 256> routeByCode = [] {
    std::array<Route, 256> byCode{};
    for (std::size_t code = 0; code < byCode.size(); ++code)
        byCode[code] = {static_cast<std::uint8_t>(code), -1, noHandler};
    for (const Route& route : routes)
        byCode[route.responseCode] = route;
    return byCode;
}();

constexpr bool routesListEachCodeOnce()
{
    for (std::size_t i = 0; i < std::size(routes); ++i)
        for (std::size_t j = i + 1; j < std::size(routes); ++j)
            if (routes[i].responseCode == routes[j].responseCode)
                return false;
    return true;
}
static_assert(routesListEachCodeOnce());

// ISO 15765-2 protocol control byte, high nibble.
constexpr std::uint8_t singleFrame = 0x0;
constexpr std::uint8_t firstFrame = 0x1;
constexpr std::uint8_t consecutiveFrame = 0x2;

constexpr std::size_t controlByte = 5;              // frame byte of the protocol control byte
constexpr std::uint16_t nonCanMessageLength = 8;    // frame bytes 5 to 12
constexpr std::uint16_t singleFrameCapacity = 7;    // frame bytes 6 to 12
constexpr std::uint16_t firstFrameData = 6;         // frame bytes 7 to 12
constexpr std::uint16_t consecutiveFrameData = 7;   // frame bytes 6 to 12
constexpr std::uint16_t shortestMultiFrameMessage = 8;

void emptyBuffer(HoldingBuffer& buffer) noexcept
{
    // The payload is left as it is: a buffer is empty by its bookkeeping fields alone.
    buffer.inUse = 0;
    buffer.ecu = 0;
    buffer.timeStamp = 0;
    buffer.totalLength = 0;
    buffer.received = 0;
    buffer.nextSequence = 0;
}

} // namespace

Obd::Obd()
    : handlers_{&mode1Handler_,       &mode2Handler_,     &storedDtcHandler_,  &clearDtcHandler_,
                &o2SensorHandler_,    &monitorHandler_,   &pendingDtcHandler_, &controlHandler_,
                &vehicleInfoHandler_, &dtcStatusHandler_, &dtcByStatusHandler_}
{
    resetHoldingBuffers();
}

Obd::~Obd() = default;

ObdListener* Obd::setListener(ObdListener* listener)
{
    ObdListener* previous = listener_;
    listener_ = listener;
    for (ModeHandler* handler : handlers_)
        handler->setListener(listener);
    return previous;
}

// processFrame's work, inline in both entry points: a log's frames go through processFrames,
// whose loop then makes no call for a frame.
[[gnu::always_inline]] inline void Obd::routeFrame(const RecvFrame& frameIn)
{
    if (!isCanProtocol(frameIn.protocol)) {
        // The older protocols always hand over the whole message area; the handlers read what
        // their layouts need.
        dispatchMessage(frameIn.bytes + controlByte, nonCanMessageLength, frameIn.ecu,
                        frameIn.timeStamp, frameIn.protocol);
        return;
    }
    const std::uint8_t control = frameIn.bytes[controlByte];
    switch (control >> 4) {
    case singleFrame: {
        // A single frame holds at most seven data bytes. One announcing 8 to 15 is cut to the
        // seven it carries, so that what the frame does hold is still decoded and nothing
        // beyond it is read.
        const auto length = std::min<std::uint16_t>(control & 0x0F, singleFrameCapacity);
        dispatchMessage(frameIn.bytes + controlByte + 1, length, frameIn.ecu, frameIn.timeStamp,
                        frameIn.protocol);
        break;
    }
    case firstFrame:
        handleFirstFrame(frameIn);
        break;
    case consecutiveFrame:
        handleConsecutiveFrame(frameIn);
        break;
    default:
        reportError(moduleName, __LINE__, "Invalid CAN Frame Type");
        break;
    }
}

void Obd::processFrame(const RecvFrame& frameIn)
{
    routeFrame(frameIn);
}

void Obd::processFrames(std::span<const RecvFrame> frames)
{
    for (const RecvFrame& frame : frames)
        routeFrame(frame);
}

void Obd::dispatchMessage(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                          std::int32_t timeStamp, std::int32_t protocol)
{
    // A message is routed by the bytes it holds: an empty one reaches no handler, and a
    // negative response names its service only when it has a second byte.
    if (length == 0)
        return;
    const Route* route = &routeByCode[message[0]];
    if (route->handler == noHandler)
        return;
    if (route->requiredSecondByte >= 0 && (length < 2 || route->requiredSecondByte != message[1]))
        return;
    // The PID handlers are called as what they are, so that the walk and the listener's call
    // follow the route without a further call between.
    if (route->handler == mode1)
        mode1Handler_.handlePid(message, length, ecu, timeStamp, protocol, twoByteFuelTrim_);
    else if (route->handler == mode2)
        mode2Handler_.handlePid(message, length, ecu, timeStamp, protocol, twoByteFuelTrim_);
    else
        handlers_[route->handler]->handle(message, length, ecu, timeStamp, protocol);
}

void Obd::resetHoldingBuffers()
{
    buffersInUse_ = 0;
    for (HoldingBuffer& buffer : holdingBuffers_)
        emptyBuffer(buffer);
}

void Obd::handleFirstFrame(const RecvFrame& frameIn)
{
    const std::uint8_t service = frameIn.bytes[7];
    if (buffersInUse_ > 0) {
        // A message for another service throws away everything under reassembly; one for the
        // same service is collected beside the others.
        const bool otherService = std::any_of(
            holdingBuffers_.begin(), holdingBuffers_.end(),
            [service](const HoldingBuffer& b) { return b.inUse && b.payload[0] != service; });
        if (otherService)
            resetHoldingBuffers();
    }

    HoldingBuffer& buffer = holdingBuffers_[buffersInUse_];
    buffer.inUse = 1;
    buffer.ecu = frameIn.ecu;
    buffer.timeStamp = frameIn.timeStamp;
    buffer.totalLength =
        static_cast<std::uint16_t>((frameIn.bytes[controlByte] & 0x0F) * 256 + frameIn.bytes[6]);
    buffer.received = firstFrameData;
    buffer.nextSequence = 1;
    std::memcpy(buffer.payload, frameIn.bytes + 7, firstFrameData);

    // At most seven messages are under reassembly at once: the eighth empties every buffer,
    // itself included.
    if (++buffersInUse_ >= holdingBufferCount)
        resetHoldingBuffers();
}

void Obd::handleConsecutiveFrame(const RecvFrame& frameIn)
{
    // The first buffer in use for the frame's unit; a plain loop, as the buffer is nearly always
    // the first.
    HoldingBuffer* buffer = nullptr;
    for (HoldingBuffer& candidate : holdingBuffers_) {
        if (candidate.inUse && candidate.ecu == frameIn.ecu) {
            buffer = &candidate;
            break;
        }
    }
    if (buffer == nullptr) {
        resetHoldingBuffers();
        return;
    }
    const int sequence = frameIn.bytes[controlByte] & 0x0F;
    if (sequence != buffer->nextSequence) {
        resetHoldingBuffers();
        return;
    }
    buffer->nextSequence = static_cast<std::int8_t>((buffer->nextSequence + 1) & 0x0F);

    // Read once: the copy into the payload may, for all the compiler knows, change it.
    const std::uint16_t received = buffer->received;
    const std::uint8_t* const from = frameIn.bytes + controlByte + 1;
    if (std::size_t{received} + consecutiveFrameData <= HoldingBuffer::capacity) {
        // Nearly always: the whole seven bytes, copied as a block of fixed size.
        std::memcpy(buffer->payload + received, from, consecutiveFrameData);
    } else {
        if (received > HoldingBuffer::capacity)
            reportError(moduleName, __LINE__, "CAN holding buffer overflow");
        // Bytes beyond the payload's capacity are counted but not stored.
        if (received < HoldingBuffer::capacity)
            std::memcpy(buffer->payload + received, from, HoldingBuffer::capacity - received);
    }
    buffer->received = static_cast<std::uint16_t>(received + consecutiveFrameData);
    if (buffer->received < buffer->totalLength)
        return;

    buffer->received = buffer->totalLength;
    if (buffer->received < shortestMultiFrameMessage)
        reportError(moduleName, __LINE__, "Received CAN consecutive bytes cannot be less than 8");

    // The buffer is given up before the message leaves: emptying keeps the payload, and a
    // listener that raises (a failed write) then leaves no completed message in use behind.
    const std::uint16_t length = buffer->received;
    if (buffersInUse_ >= 1)
        --buffersInUse_;
    emptyBuffer(*buffer);
    // A message longer than the payload is dispatched with its announced length, which every
    // length-checking handler refuses; none reads past the payload's 256 bytes.
    dispatchMessage(buffer->payload, length, frameIn.ecu, frameIn.timeStamp, frameIn.protocol);
}

} // namespace quillon
