#pragma once

// A listener that keeps a copy of every record the decoder reports, and the helpers the
// handler tests share: sending a message the way the decoder receives it, building expected
// records, and printing records when a comparison fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "common/obd/obdlistener.h"
#include "common/obd/obdrecords.h"

namespace quillon {

class RecordingObdListener : public ObdListener {
public:
    std::vector<DtcStatusRecord> dtcByStatus;
    std::vector<DtcStatusRecord> dtcStatus;
    std::vector<VehicleInfoRecord> vehicleInfo;
    std::vector<ControlRecord> controlResults;
    std::vector<DtcRecord> pendingDtcs;
    std::vector<MonitorRecord> monitorResults;
    std::vector<O2SensorRecord> o2SensorResults;
    std::vector<ClearDtcRecord> clearDtcs;
    std::vector<DtcRecord> storedDtcs;
    int freezeFrames = 0;
    int currentData = 0;

    void onDtcByStatus(const DtcStatusRecord* r) override { dtcByStatus.push_back(*r); }
    void onDtcStatus(const DtcStatusRecord* r) override { dtcStatus.push_back(*r); }
    void onVehicleInfo(const VehicleInfoRecord* r) override { vehicleInfo.push_back(*r); }
    void onControlResult(const ControlRecord* r) override { controlResults.push_back(*r); }
    void onPendingDtc(const DtcRecord* r) override { pendingDtcs.push_back(*r); }
    void onMonitorResult(const MonitorRecord* r) override { monitorResults.push_back(*r); }
    void onO2SensorResult(const O2SensorRecord* r) override { o2SensorResults.push_back(*r); }
    void onClearDtc(const ClearDtcRecord* r) override { clearDtcs.push_back(*r); }
    void onStoredDtc(const DtcRecord* r) override { storedDtcs.push_back(*r); }
    void onFreezeFrame(const PidValue*) override { ++freezeFrames; }
    void onCurrentData(const PidValue*) override { ++currentData; }

    // Callbacks of every kind together.
    std::size_t total() const
    {
        return dtcByStatus.size() + dtcStatus.size() + vehicleInfo.size() + controlResults.size() +
               pendingDtcs.size() + monitorResults.size() + o2SensorResults.size() +
               clearDtcs.size() + storedDtcs.size() + static_cast<std::size_t>(freezeFrames) +
               static_cast<std::size_t>(currentData);
    }
};

namespace obdtest {

// Protocol numbers: 0 to 4 are the older protocols, 5 to 8 CAN.
inline constexpr std::int32_t kVpw = 0;
inline constexpr std::int32_t kIso = 1;
inline constexpr std::int32_t kKwp = 4;
inline constexpr std::int32_t kCan = 6;
inline const std::vector<std::int32_t> kOlderProtocols = {0, 1, 2, 3, 4};
inline const std::vector<std::int32_t> kCanProtocols = {5, 6, 7, 8};
inline const std::vector<std::int32_t> kAllProtocols = {0, 1, 2, 3, 4, 5, 6, 7, 8};

inline constexpr std::uint8_t kEcu = 0x0A;
inline constexpr std::int32_t kTimeStamp = 123456;

using Bytes = std::vector<std::uint8_t>;

// How a test message reaches the decoder.
enum class Route {
    Frame,  // in one received frame: the 8-byte message area of an older protocol, or a CAN
            // single frame of at most 7 bytes
    Message // straight to dispatchMessage, from a buffer of exactly the message's length, so
            // that the sanitizer build catches any read beyond it
};

// Sends one message to the decoder with kEcu and kTimeStamp.
inline void send(Obd& obd, std::int32_t protocol, const Bytes& message, Route route = Route::Frame)
{
    const bool isCan = protocol >= 5 && protocol <= 8;
    if (route == Route::Frame) {
        RecvFrame frame;
        frame.bytes[0] = 0x40;
        frame.ecu = kEcu;
        frame.timeStamp = kTimeStamp;
        frame.protocol = protocol;
        if (isCan) {
            ASSERT_LE(message.size(), 7U) << "a CAN single frame holds 7 bytes";
            frame.bytes[5] = static_cast<std::uint8_t>(message.size());
            std::memcpy(frame.bytes + 6, message.data(), message.size());
        } else {
            ASSERT_LE(message.size(), 8U) << "an older-protocol frame holds 8 bytes";
            std::memcpy(frame.bytes + 5, message.data(), message.size());
        }
        obd.processFrame(frame);
        return;
    }
    // A heap block of exactly the message's size: reading past it is a sanitizer report.
    std::vector<std::uint8_t> exact(message);
    exact.shrink_to_fit();
    obd.dispatchMessage(exact.data(), static_cast<std::uint16_t>(exact.size()), kEcu, kTimeStamp,
                        protocol);
}

// Sends the messages on protocol, one after another, and returns every record they gave. The
// decoder's listener is put back afterwards.
inline RecordingObdListener decode(Obd& obd, std::int32_t protocol, const std::vector<Bytes>& messages,
                                   Route route = Route::Frame)
{
    RecordingObdListener seen;
    ObdListener* const previous = obd.setListener(&seen);
    for (const Bytes& message : messages) {
        send(obd, protocol, message, route);
    }
    obd.setListener(previous);
    return seen;
}

// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline std::string protocolName(std::int32_t protocol)
{
    return "protocol " + std::to_string(protocol);
}

// Copies a text into a record's field; the rest of the field stays zero.
template <std::size_t N>
void put(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    const std::size_t length = std::strlen(text);
    ASSERT_LT(length, N) << "expected text too long for its field: " << text;
    std::memcpy(field, text, length);
}

template <std::size_t N>
void putBytes(std::uint8_t (&field)[N], const Bytes& bytes)
{
    std::memset(field, 0, N);
    for (std::size_t i = 0; i < bytes.size() && i < N; ++i) {
        field[i] = bytes[i];
    }
}

inline std::string hexBytes(const void* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
        out += i + 1 < size ? " " : "";
    }
    return out;
}

} // namespace obdtest

// Printers for failure messages: every field, texts as their bytes.
#define QUILLON_FIELD(name) << " " #name "=" << obdtest::hexBytes(&r.name, sizeof r.name)

inline void PrintTo(const DtcRecord& r, std::ostream* os)
{
    *os << "DtcRecord" QUILLON_FIELD(mode) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(dtcText1) QUILLON_FIELD(dtcText2) QUILLON_FIELD(dtcText3);
}
inline void PrintTo(const DtcStatusRecord& r, std::ostream* os)
{
    *os << "DtcStatusRecord" QUILLON_FIELD(service) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(dtcText) QUILLON_FIELD(codeInfo);
}
inline void PrintTo(const ClearDtcRecord& r, std::ostream* os)
{
    *os << "ClearDtcRecord" QUILLON_FIELD(service) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp);
}
inline void PrintTo(const O2SensorRecord& r, std::ostream* os)
{
    *os << "O2SensorRecord" QUILLON_FIELD(mode) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(tid) QUILLON_FIELD(sensor) QUILLON_FIELD(testBytes)
                QUILLON_FIELD(valueText) QUILLON_FIELD(minText) QUILLON_FIELD(maxText)
                    QUILLON_FIELD(unitText) << " lastValue=" << r.lastValue;
}
inline void PrintTo(const MonitorRecord& r, std::ostream* os)
{
    *os << "MonitorRecord" QUILLON_FIELD(mode) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(mid) QUILLON_FIELD(tid) QUILLON_FIELD(unitScaling)
                QUILLON_FIELD(hasEnglish) QUILLON_FIELD(valueEnglish) QUILLON_FIELD(minEnglish)
                    QUILLON_FIELD(maxEnglish) QUILLON_FIELD(unitEnglish) QUILLON_FIELD(valueMetric)
                        QUILLON_FIELD(minMetric) QUILLON_FIELD(maxMetric) QUILLON_FIELD(unitMetric);
}
inline void PrintTo(const ControlRecord& r, std::ostream* os)
{
    *os << "ControlRecord" QUILLON_FIELD(mode) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(tid) QUILLON_FIELD(controlData);
}
inline void PrintTo(const VehicleInfoRecord& r, std::ostream* os)
{
    *os << "VehicleInfoRecord" QUILLON_FIELD(mode) QUILLON_FIELD(ecu) QUILLON_FIELD(timeStamp)
            QUILLON_FIELD(infoType) QUILLON_FIELD(itemIndex) QUILLON_FIELD(messageNumber)
                QUILLON_FIELD(isCan) QUILLON_FIELD(itemData) << " itemValue=" << r.itemValue;
}

#undef QUILLON_FIELD

} // namespace quillon
