#pragma once

#include <cstdint>

namespace quillon {

// The records that the response handlers pass to an ObdListener. Each lives only for the
// duration of one callback; a listener copies what it keeps. Every record begins with the
// mode or service byte, the responding unit's ecu and the frame's timeStamp. Text fields are
// zero-terminated within their width and empty unless filled. Records compare field by field.

// Stored (0x43, 0x53) and pending (0x47) trouble codes: up to three codes per record.
struct DtcRecord {
    std::uint8_t mode = 0; // 0x03, 0x13 or 0x07
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    char dtcText1[6] = {};
    char dtcText2[6] = {};
    char dtcText3[6] = {};

    friend bool operator==(const DtcRecord&, const DtcRecord&) = default;
};

// One trouble code of a 0x57 or 0x58 service response.
struct DtcStatusRecord {
    std::uint8_t service = 0; // 0x17 or 0x18
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    char dtcText[6] = {};
    std::uint8_t codeInfo = 0; // 0x57: the status byte; 0x58: the response's count of codes

    friend bool operator==(const DtcStatusRecord&, const DtcStatusRecord&) = default;
};

// Acknowledgement of a clear request (0x44, 0x54).
struct ClearDtcRecord {
    std::uint8_t service = 0; // 0x04 or 0x14
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;

    friend bool operator==(const ClearDtcRecord&, const ClearDtcRecord&) = default;
};

// Oxygen-sensor monitoring result (0x45).
struct O2SensorRecord {
    std::uint8_t mode = 0; // 5
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    std::uint8_t tid = 0;
    std::uint8_t sensor = 0;
    std::uint8_t testBytes[4] = {}; // sensor, test value, minimum, maximum, unconverted
    char valueText[12] = {};
    char minText[12] = {};
    char maxText[12] = {};
    char unitText[12] = {};
    std::int32_t lastValue = 0; // thousandths of the last number converted

    friend bool operator==(const O2SensorRecord&, const O2SensorRecord&) = default;
};

// On-board monitoring test result (0x46). For a support bitmap, hasEnglish and the first
// three bytes of valueEnglish hold the four support bytes.
struct MonitorRecord {
    std::uint8_t mode = 0; // 6
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    std::uint8_t mid = 0;
    std::uint8_t tid = 0;
    std::uint8_t unitScaling = 0;
    std::uint8_t hasEnglish = 0;
    char valueEnglish[12] = {};
    char minEnglish[12] = {};
    char maxEnglish[12] = {};
    char unitEnglish[12] = {};
    char valueMetric[12] = {};
    char minMetric[12] = {};
    char maxMetric[12] = {};
    char unitMetric[12] = {};

    friend bool operator==(const MonitorRecord&, const MonitorRecord&) = default;
};

// Control of an on-board system (0x48, or the negative response 0x7F 0x08).
struct ControlRecord {
    std::uint8_t mode = 0; // 8
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    std::uint8_t tid = 0; // test id, or 0x7F for a negative response
    std::uint8_t controlData[5] = {};

    friend bool operator==(const ControlRecord&, const ControlRecord&) = default;
};

// One item of a vehicle-information response (0x49).
struct VehicleInfoRecord {
    std::uint8_t mode = 0; // 9
    std::uint8_t ecu = 0;
    std::int32_t timeStamp = 0;
    std::uint8_t infoType = 0;
    std::uint8_t itemIndex = 0;     // from 1 within this message
    std::uint8_t messageNumber = 0; // older protocols: message byte 2; CAN: 1
    std::uint8_t isCan = 0;
    std::uint8_t itemData[20] = {}; // text (zero-terminated) or raw bytes, by info type
    std::int32_t itemValue = 0;

    friend bool operator==(const VehicleInfoRecord&, const VehicleInfoRecord&) = default;
};

// A record of the kinds that begin with `mode`, its first three fields filled, the rest empty.
template <typename Record>
Record newRecord(std::uint8_t mode, std::uint8_t ecu, std::int32_t timeStamp)
{
    Record record;
    record.mode = mode;
    record.ecu = ecu;
    record.timeStamp = timeStamp;
    return record;
}

} // namespace quillon
