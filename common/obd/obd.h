#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/obd/dtchandlers.h"
#include "common/obd/modehandler.h"
#include "common/obd/obdlistener.h"
#include "common/obd/obdrecords.h"
#include "common/obd/pidhandlers.h"
#include "common/obd/testresulthandlers.h"
#include "common/obd/vehicleinfohandler.h"

namespace quillon {

// One frame as received from the vehicle interface. Byte 1 is the interface's response code;
// bytes 5 to 12 are the message area (on CAN, byte 5 is the protocol control byte and bytes 6
// to 12 the data).
struct RecvFrame {
    static constexpr std::size_t size = 14;

    std::uint8_t bytes[size] = {};
    std::uint8_t ecu = 0;        // responding control unit; the reassembly key on CAN
    std::int32_t timeStamp = 0;  // receive time in milliseconds
    std::int32_t protocol = 0;   // vehicle protocol number; 5 to 8 are CAN
};

// A CAN multi-frame message under reassembly. Empty when every field but payload is 0.
struct HoldingBuffer {
    static constexpr std::size_t capacity = 256;

    std::uint8_t inUse = 0;
    std::uint8_t ecu = 0;            // ecu of the first frame
    std::int32_t timeStamp = 0;      // timeStamp of the first frame (kept, not used further)
    std::uint16_t totalLength = 0;   // length announced by the first frame, 0 to 4095
    std::uint16_t received = 0;      // message bytes arrived so far
    std::int8_t nextSequence = 0;    // sequence number the next consecutive frame must carry
    std::uint8_t payload[capacity] = {};
};

// The OBD-II response decoder. Frames go in through processFrame; CAN multi-frame messages
// are reassembled; every complete message is routed by its first byte to one of the eleven
// response handlers, which report what they decode to the listener.
class Obd {
public:
    static constexpr std::size_t holdingBufferCount = 8;

    Obd();
    virtual ~Obd();
    Obd(const Obd&) = delete;
    Obd& operator=(const Obd&) = delete;

    // Stores the listener (not owned) in the decoder and in every handler; returns the one
    // set before, nullptr on first use.
    ObdListener* setListener(ObdListener* listener);

    // The single entry point for received frames.
    void processFrame(const RecvFrame& frameIn);
    // processFrame for each of frames, in order: a chunk of a log in one call.
    void processFrames(std::span<const RecvFrame> frames);

    // Routes one complete message to its handler by message byte 0. message must hold at
    // least two bytes (byte 1 is looked at for 0x7F) and whatever the handlers' layouts read.
    void dispatchMessage(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                         std::int32_t timeStamp, std::int32_t protocol);

    // Empties all holding buffers and sets the count of buffers in use to 0.
    void resetHoldingBuffers();

    // PIDs 0x06 to 0x09 (the fuel trims) carry two data bytes when the flag is nonzero, as the
    // recording being decoded says; a new decoder starts with one data byte.
    std::uint8_t twoByteFuelTrim() const noexcept { return twoByteFuelTrim_; }
    void setTwoByteFuelTrim(std::uint8_t value) noexcept { twoByteFuelTrim_ = value; }

    ObdListener* listener() const noexcept { return listener_; }
    std::uint16_t buffersInUse() const noexcept { return buffersInUse_; }
    const HoldingBuffer& holdingBuffer(std::size_t index) const { return holdingBuffers_.at(index); }

private:
    void routeFrame(const RecvFrame& frameIn);
    void handleFirstFrame(const RecvFrame& frameIn);
    void handleConsecutiveFrame(const RecvFrame& frameIn);

    Mode1Handler mode1Handler_;
    Mode2Handler mode2Handler_;
    StoredDtcHandler storedDtcHandler_;
    ClearDtcHandler clearDtcHandler_;
    O2SensorHandler o2SensorHandler_;
    MonitorHandler monitorHandler_;
    PendingDtcHandler pendingDtcHandler_;
    ControlHandler controlHandler_;
    VehicleInfoHandler vehicleInfoHandler_;
    DtcStatusHandler dtcStatusHandler_;
    DtcByStatusHandler dtcByStatusHandler_;

    // The handlers above by handler number, the order of the routing table.
    std::array<ModeHandler*, 11> handlers_;

    ObdListener* listener_ = nullptr; // not owned

    std::array<HoldingBuffer, holdingBufferCount> holdingBuffers_{};
    std::uint16_t buffersInUse_ = 0;
    std::uint8_t twoByteFuelTrim_ = 0;
};

} // namespace quillon
