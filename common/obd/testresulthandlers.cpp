#include "common/obd/testresulthandlers.h"

#include <cstddef>
#include <cstring>

#include "common/obd/messagebytes.h"
#include "common/obd/mode6.h"
#include "common/obd/obdrecords.h"
#include "common/obd/pidinfo.h"
#include "common/obd/textfield.h"
#include "common/sio/sio.h"

namespace quillon {

namespace {

static_assert(sizeof(MonitorRecord::valueMetric) >= kMode6ValueTextSize &&
                  sizeof(MonitorRecord::unitMetric) >= kMode6UnitTextSize,
              "monitor record texts must hold every mode 6 text");

// Test and monitor ids 0x00, 0x20, ..., 0xE0 ask which of the next 32 ids are supported.
bool isSupportId(std::uint8_t id)
{
    return (id & 0x1F) == 0;
}

// Oxygen-sensor tests with converted numbers: test ids firstTid to lastTid, `numbers` numbers
// from message byte 3 on (the value, then the minimum and maximum), scale per bit and decimals.
struct O2SensorTest {
    std::uint8_t firstTid;
    std::uint8_t lastTid;
    std::uint8_t numbers;
    double scale;
    std::uint8_t decimals;
    const char* unit;
};

constexpr O2SensorTest kO2SensorTests[] = {
    {0x01, 0x04, 1, 0.005, 3, "V"},
    {0x05, 0x06, 3, 0.004, 2, "sec"},
    {0x07, 0x08, 3, 0.005, 3, "V"},
    {0x09, 0x0A, 3, 0.04, 1, "sec"},
};

const O2SensorTest* findO2SensorTest(std::uint8_t tid)
{
    for (const O2SensorTest& test : kO2SensorTests) {
        if (tid >= test.firstTid && tid <= test.lastTid) {
            return &test;
        }
    }
    return nullptr;
}

// A message too short to hold its test or monitor id answers nothing.
constexpr std::uint16_t kMinimumTestLength = 2;

} // namespace

int O2SensorHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                            std::int32_t timeStamp, std::int32_t protocol)
{
    (void)protocol; // the layout is the same on every protocol
    const MessageBytes bytes(message, length);
    if (bytes.length() < kMinimumTestLength) {
        return 1;
    }
    auto record = newRecord<O2SensorRecord>(5, ecu, timeStamp);
    record.tid = bytes[1];
    record.sensor = bytes[2];
    bytes.copyTo(2, sizeof record.testBytes, record.testBytes);

    if (record.tid == 0x00 || record.tid == 0x20 || record.tid == 0x40 || record.tid == 0x60) {
        // The four support bytes, unconverted; the field's fifth byte stays zero.
        std::uint8_t support[4];
        bytes.copyTo(3, sizeof support, support);
        std::memcpy(record.valueText, support, sizeof support);
    } else if (const O2SensorTest* test = findO2SensorTest(record.tid)) {
        char* const texts[] = {record.valueText, record.minText, record.maxText};
        for (std::size_t i = 0; i < test->numbers; ++i) {
            const std::uint8_t number = bytes[3 + i];
            char text[16];
            scaleOneByte(&number, text, &record.lastValue, test->decimals, test->scale, 0);
            copyText(texts[i], text, sizeof record.valueText);
        }
        setText(record.unitText, test->unit);
    }
    if (listener_ != nullptr) {
        listener_->onO2SensorResult(&record);
    }
    return 0;
}

int MonitorHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                           std::int32_t timeStamp, std::int32_t protocol)
{
    (void)protocol; // tests come in nine-byte items; an 8-byte message holds none
    if (length > kMaxMessageLength) {
        return 1;
    }
    const MessageBytes bytes(message, length);
    if (bytes.length() < kMinimumTestLength) {
        return 1;
    }
    auto record = newRecord<MonitorRecord>(6, ecu, timeStamp);
    record.mid = bytes[1];

    if (isSupportId(record.mid)) {
        // The four support bytes stand in hasEnglish and the first three of valueEnglish.
        std::uint8_t support[4];
        bytes.copyTo(2, sizeof support, support);
        record.hasEnglish = support[0];
        std::memcpy(record.valueEnglish, support + 1, 3);
        if (listener_ != nullptr) {
            listener_->onMonitorResult(&record);
        }
        return 1;
    }

    // Items of nine bytes: monitor id, test id, unit-and-scaling id, value, minimum, maximum.
    // The record is reused from item to item; an item whose id is unknown is not delivered.
    constexpr std::size_t kItemSize = 9;
    bool valueKnown = false;
    for (std::size_t position = 1; bytes.holds(position, kItemSize); position += kItemSize) {
        const std::uint8_t* item = message + position;
        record.mid = item[0];
        record.tid = item[1];
        record.unitScaling = item[2];
        valueKnown = formatMode6Value(record.unitScaling, record.valueMetric, record.unitMetric,
                                      record.valueEnglish, record.unitEnglish, item + 3);
        formatMode6Value(record.unitScaling, record.minMetric, record.unitMetric, record.minEnglish,
                         record.unitEnglish, item + 5);
        formatMode6Value(record.unitScaling, record.maxMetric, record.unitMetric, record.maxEnglish,
                         record.unitEnglish, item + 7);
        record.hasEnglish = record.valueEnglish[0] != '\0' ? 1 : 0;
        if (valueKnown && listener_ != nullptr) {
            listener_->onMonitorResult(&record);
        }
    }
    return valueKnown ? 0 : 1;
}

int ControlHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                           std::int32_t timeStamp, std::int32_t protocol)
{
    const MessageBytes bytes(message, length);
    if (bytes.length() < kMinimumTestLength) {
        return 1;
    }
    auto record = newRecord<ControlRecord>(8, ecu, timeStamp);
    record.tid = bytes[1];

    if (bytes[0] == 0x7F) {
        // Negative response: the refused service (0x08) in byte 1, the response code first.
        record.tid = 0x7F;
        bytes.copyTo(2, sizeof record.controlData, record.controlData);
    } else if (isSupportId(record.tid)) {
        // The older protocols put a filler byte before the four support bytes.
        bytes.copyTo(isCanProtocol(protocol) ? 2 : 3, 4, record.controlData);
    } else if (record.tid == 0x01) {
        bytes.copyTo(2, sizeof record.controlData, record.controlData);
    } else {
        return 1;
    }
    if (listener_ != nullptr) {
        listener_->onControlResult(&record);
    }
    return 0;
}

} // namespace quillon
