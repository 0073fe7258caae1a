/*
 * Checks how OBD answers 0x45, 0x46, 0x48 and 0x7F 0x08 turn into oxygen-sensor, monitoring and
 * control records. Builders fill the expected records by hand, and tables pair a message with its
 * route, its protocols and the records it must give. expectCases walks a table; expectOnEach
 * decodes the message on each protocol with the fixture's one Obd and compares the listener's list
 * with the expected one. A pointer to member picks the list, so the same two helpers serve the
 * three kinds of record. The monitor handler's own result code is checked apart, by calling
 * MonitorHandler directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "common/obd/testresulthandlers.h"
#include "tests/obdrecordlistener.h"

namespace quillon {
namespace {

using namespace obdtest;

class TestResultHandlersTest : public ::testing::Test {
protected:
    // Sends the message on each protocol; each must deliver exactly the expected records.
    template <typename Record>
    void expectOnEach(const std::vector<std::int32_t>& protocols, const Bytes& message, Route route,
                      std::vector<Record> RecordingObdListener::*slot, const std::vector<Record>& expected)
    {
        // An empty protocol list would pass without decoding anything, so a case proves something
        // only when its list is filled.
        for (const std::int32_t protocol : protocols) {
            SCOPED_TRACE(protocolName(protocol));
            const RecordingObdListener seen = decode(obd, protocol, {message}, route);
            EXPECT_EQ(seen.*slot, expected);
            // The total is compared as well as the chosen list, so a stray record of another kind
            // fails the case even when the chosen list is right.
            EXPECT_EQ(seen.total(), expected.size());
        }
    }

    // A table of messages, each sent on its protocols, and the records each must give.
    template <typename Record>
    struct Case {
        const char* what;
        Bytes message;
        Route route;
        std::vector<std::int32_t> protocols;
        // Empty means that the message must give no record at all, not just none in the list
        // compared.
        std::vector<Record> expected;
    };

    template <typename Record>
    void expectCases(const std::vector<Case<Record>>& cases, std::vector<Record> RecordingObdListener::*slot)
    {
        for (const Case<Record>& c : cases) {
            // This trace stays in scope while expectOnEach adds the protocol's name, so a failure
            // shows both the case and the protocol.
            SCOPED_TRACE(c.what);
            expectOnEach(c.protocols, c.message, c.route, slot, c.expected);
        }
    }

    // GoogleTest builds a new fixture for each test, so the messages of one test share this
    // decoder but separate tests do not. A case that leaves state behind can therefore affect the
    // cases after it in the same table.
    Obd obd;
};

// ---------------------------------------------------------------------------------------------
// Oxygen-sensor results (0x45)

O2SensorRecord o2(std::uint8_t tid, const Bytes& testBytes, const char* value, const char* min,
                  const char* max, const char* unit, std::int32_t lastValue)
{
    auto r = newRecord<O2SensorRecord>(5, kEcu, kTimeStamp);
    r.tid = tid;
    // The sensor number is the first byte after the test id, so it is expected twice: here and at
    // the start of the test bytes.
    r.sensor = testBytes.empty() ? 0 : testBytes[0];
    putBytes(r.testBytes, testBytes);
    put(r.valueText, value);
    put(r.minText, min);
    put(r.maxText, max);
    put(r.unitText, unit);
    // The last number converted, in thousandths of the unit: the maximum when the test has limits,
    // otherwise the value itself. Test 0x05 with 0x19, 0x0A, 0x32 converts 25 * 4 = 100, 10 * 4 =
    // 40 and 50 * 4 = 200, so 200 is expected beside the texts "0.10", "0.04" and "0.20".
    r.lastValue = lastValue;
    return r;
}

// A support test: the four support bytes unconverted in the value text, no other text.
O2SensorRecord o2Support(std::uint8_t tid, const Bytes& testBytes, const Bytes& supportBytes)
{
    O2SensorRecord r = o2(tid, testBytes, "", "", "", "", 0);
    // Copied as raw bytes, since a support byte may be zero: {0x80, 0x00, 0x00, 0x01} taken as a C
    // string would end after its first byte.
    std::memcpy(r.valueText, supportBytes.data(), supportBytes.size());
    return r;
}

TEST_F(TestResultHandlersTest, OxygenSensorResults)
{
    const std::vector<std::int32_t>& all = kAllProtocols;
    // The test bytes are the four that follow the test id, sensor number first, so they have room
    // for three support bytes. The fourth, 0xFE, is seen in the value text alone.
    const O2SensorRecord support = o2Support(0x20, {0x02, 0xBF, 0xFF, 0xFF}, {0xBF, 0xFF, 0xFF, 0xFE});
    // One count is worth 5 thousandths in the voltage tests, 4 in 0x05 and 0x06, and 40 in 0x09
    // and 0x0A: 0xA0 is 160 * 5 = 800, shown as "0.800". The coarse times lose digits in the text
    // but not in the last value: for 0x0A the limits 80 and 120 both show as "0.1", while 120 is
    // kept.
    const std::vector<Case<O2SensorRecord>> cases = {
        {"a voltage with no limits", {0x45, 0x01, 0x01, 0xA0}, Route::Frame, all,
         {o2(0x01, {0x01, 0xA0, 0x00, 0x00}, "0.800", "", "", "V", 800)}},
        {"the last voltage test", {0x45, 0x04, 0x02, 0xFF, 0x11}, Route::Frame, all,
         {o2(0x04, {0x02, 0xFF, 0x11, 0x00}, "1.275", "", "", "V", 1275)}},
        {"a time with limits, in seconds", {0x45, 0x05, 0x01, 0x19, 0x0A, 0x32}, Route::Frame, all,
         {o2(0x05, {0x01, 0x19, 0x0A, 0x32}, "0.10", "0.04", "0.20", "sec", 200)}},
        {"0x06 like 0x05", {0x45, 0x06, 0x01, 0xFF, 0x00, 0x01}, Route::Frame, all,
         {o2(0x06, {0x01, 0xFF, 0x00, 0x01}, "1.02", "0.00", "0.00", "sec", 4)}},
        {"voltages with limits", {0x45, 0x07, 0x03, 0x64, 0x01, 0xFF}, Route::Frame, all,
         {o2(0x07, {0x03, 0x64, 0x01, 0xFF}, "0.500", "0.005", "1.275", "V", 1275)}},
        {"0x08 like 0x07", {0x45, 0x08, 0x03, 0x00, 0x02, 0x03}, Route::Frame, all,
         {o2(0x08, {0x03, 0x00, 0x02, 0x03}, "0.000", "0.010", "0.015", "V", 15)}},
        {"coarse times", {0x45, 0x09, 0x02, 0xFF, 0x00, 0x80}, Route::Frame, all,
         {o2(0x09, {0x02, 0xFF, 0x00, 0x80}, "10.2", "0.0", "5.1", "sec", 5120)}},
        {"0x0A like 0x09", {0x45, 0x0A, 0x02, 0x01, 0x02, 0x03}, Route::Frame, all,
         {o2(0x0A, {0x02, 0x01, 0x02, 0x03}, "0.0", "0.1", "0.1", "sec", 120)}},
        {"an unlisted test id still gives a record", {0x45, 0x0B, 0x01, 0x50}, Route::Frame, all,
         {o2(0x0B, {0x01, 0x50, 0x00, 0x00}, "", "", "", "", 0)}},
        {"support bytes stand unconverted in the value text",
         {0x45, 0x20, 0x02, 0xBF, 0xFF, 0xFF, 0xFE}, Route::Frame, kOlderProtocols, {support}},
        {"the last support test id", {0x45, 0x60, 0x01, 0x80, 0x00, 0x00, 0x01}, Route::Frame, all,
         {o2Support(0x60, {0x01, 0x80, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x01})}},
        {"0x80 is no support test here: nothing is converted", {0x45, 0x80, 0x01, 0x80, 0x00, 0x00, 0x01},
         Route::Frame, all, {o2(0x80, {0x01, 0x80, 0x00, 0x00}, "", "", "", "", 0)}},
        {"a short CAN message: what lies beyond it reads as zero", {0x45, 0x05, 0x01, 0x19},
         Route::Message, kCanProtocols, {o2(0x05, {0x01, 0x19, 0x00, 0x00}, "0.10", "0.00", "0.00", "sec", 0)}},
        {"a message without its test id answers nothing", {0x45}, Route::Message, all, {}},
    };
    expectCases(cases, &RecordingObdListener::o2SensorResults);
}

// ---------------------------------------------------------------------------------------------
// On-board monitoring results (0x46)

struct MonitorTexts {
    const char* value;
    const char* min;
    const char* max;
    const char* unit;
};

MonitorRecord monitor(std::uint8_t mid, std::uint8_t tid, std::uint8_t unitScaling, MonitorTexts metric,
                      MonitorTexts english)
{
    auto r = newRecord<MonitorRecord>(6, kEcu, kTimeStamp);
    r.mid = mid;
    r.tid = tid;
    r.unitScaling = unitScaling;
    put(r.valueMetric, metric.value);
    put(r.minMetric, metric.min);
    put(r.maxMetric, metric.max);
    put(r.unitMetric, metric.unit);
    put(r.valueEnglish, english.value);
    put(r.minEnglish, english.min);
    put(r.maxEnglish, english.max);
    put(r.unitEnglish, english.unit);
    // Derived from the English value text, not its unit, because a record can carry a unit left by
    // an earlier test and still have no English values.
    r.hasEnglish = english.value[0] != '\0' ? 1 : 0;
    return r;
}

MonitorRecord monitorSupport(std::uint8_t mid, const Bytes& support)
{
    auto r = newRecord<MonitorRecord>(6, kEcu, kTimeStamp);
    r.mid = mid;
    // A support answer reuses the English fields: the first support byte stands in hasEnglish and
    // the other three at the start of the English value. In such a record hasEnglish is data, so
    // 0xBE is a normal value for it. The support bytes passed in must number at least four.
    r.hasEnglish = support[0];
    std::memcpy(r.valueEnglish, support.data() + 1, 3);
    return r;
}

const MonitorTexts kNoEnglish = {"", "", "", ""};

TEST_F(TestResultHandlersTest, OnBoardMonitoringResults)
{
    // A test takes nine bytes: monitor id, test id, unit, then value, minimum and maximum as two
    // bytes each, high byte first. Here 0x3039 is 12345, shown as 12.345 V, and 0xFFFF is 65535,
    // shown as 65.535 V.
    const Bytes volts = {0x21, 0x01, 0x0B, 0x30, 0x39, 0x00, 0x00, 0xFF, 0xFF};
    // 0x0064, 0x000A and 0x012C are 100, 10 and 300 km/h; in English units they are expected as
    // whole numbers, 62, 6 and 186 mph.
    const Bytes speed = {0x21, 0x02, 0x09, 0x00, 0x64, 0x00, 0x0A, 0x01, 0x2C};
    const Bytes unknown = {0x22, 0x03, 0x34, 0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF};
    // The value 0x0001 must read as true, and the limits 0x0000 and 0x0100 both as false, so not
    // every non-zero number counts as true.
    const Bytes flag = {0x23, 0x04, 0x2E, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00};
    const MonitorRecord voltsRecord = monitor(0x21, 0x01, 0x0B, {"12.345", "0.000", "65.535", "V"}, kNoEnglish);
    const MonitorRecord speedRecord =
        monitor(0x21, 0x02, 0x09, {"100", "10", "300", "km/h"}, {"62", "6", "186", "mph"});
    // After the speed item, the record keeps its English unit; its English texts are empty.
    MonitorRecord voltsAfterSpeed = voltsRecord;
    // Only the unit is changed; hasEnglish stays 0. The unit carries over within one message, not
    // into the next: the "two tests" message ends on a speed test, yet the volts record that opens
    // the following message is expected without an English unit.
    put(voltsAfterSpeed.unitEnglish, "mph");
    MonitorRecord flagAfterSpeed = monitor(0x23, 0x04, 0x2E, {"true", "false", "false", ""}, kNoEnglish);
    put(flagAfterSpeed.unitEnglish, "mph");

    // Order inside a message matters here: volts before speed gives the plain volts record, volts
    // after speed the one with "mph" in it. A unit that is not known costs just its own nine
    // bytes, and decoding goes on with the next test.
    const std::vector<Case<MonitorRecord>> cases = {
        {"one test", concat({{0x46}, volts}), Route::Message, kCanProtocols, {voltsRecord}},
        {"two tests", concat({{0x46}, volts, speed}), Route::Message, kCanProtocols,
         {voltsRecord, speedRecord}},
        {"a tenth byte left over gives no third record", concat({{0x46}, volts, speed, {0x21}}),
         Route::Message, kCanProtocols, {voltsRecord, speedRecord}},
        {"a test cut by the length is not read", concat({{0x46}, volts, Bytes(speed.begin(), speed.end() - 1)}),
         Route::Message, kCanProtocols, {voltsRecord}},
        {"a test with an unknown unit is skipped, the next still decoded",
         concat({{0x46}, speed, unknown, volts}), Route::Message, kCanProtocols,
         {speedRecord, voltsAfterSpeed}},
        {"true and false", concat({{0x46}, speed, flag}), Route::Message, kCanProtocols,
         {speedRecord, flagAfterSpeed}},
        {"an older-protocol message holds no whole test", {0x46, 0x21, 0x01, 0x0B, 0x30, 0x39, 0x00, 0x00},
         Route::Frame, kOlderProtocols, {}},
        {"a support request", {0x46, 0xA0, 0xFF, 0xFF, 0x00, 0x01}, Route::Frame, kCanProtocols,
         {monitorSupport(0xA0, {0xFF, 0xFF, 0x00, 0x01})}},
        {"a support request on an older protocol", {0x46, 0x00, 0xBE, 0x1F, 0xA8, 0x13, 0x00, 0x00},
         Route::Frame, kOlderProtocols, {monitorSupport(0x00, {0xBE, 0x1F, 0xA8, 0x13})}},
        {"a short support answer: the missing bytes read as zero", {0x46, 0xE0, 0x80}, Route::Message,
         kCanProtocols, {monitorSupport(0xE0, {0x80, 0x00, 0x00, 0x00})}},
        {"a message without its monitor id answers nothing", {0x46}, Route::Message, kCanProtocols, {}},
    };
    expectCases(cases, &RecordingObdListener::monitorResults);
}

TEST_F(TestResultHandlersTest, MonitorMessagesUpToTheLongestAreDecodedLongerOnesRefused)
{
    const Bytes volts = {0x21, 0x01, 0x0B, 0x30, 0x39, 0x00, 0x00, 0xFF, 0xFF};
    Bytes message = {0x46};
    // With the leading 0x46, 28 tests of nine bytes make 253 bytes, the most whole tests that fit
    // in 256.
    for (int i = 0; i < 28; ++i) {
        message.insert(message.end(), volts.begin(), volts.end());
    }
    message.resize(256, 0x00); // 253 bytes of tests and three of filler
    const MonitorRecord voltsRecord = monitor(0x21, 0x01, 0x0B, {"12.345", "0.000", "65.535", "V"}, kNoEnglish);
    expectOnEach({kCan}, message, Route::Message, &RecordingObdListener::monitorResults,
                 std::vector<MonitorRecord>(28, voltsRecord));
    // At 257 bytes the whole message is refused, not just its tail: none of the 28 intact tests
    // may be delivered.
    message.push_back(0x00);
    expectOnEach({kCan}, message, Route::Message, &RecordingObdListener::monitorResults,
                 std::vector<MonitorRecord>{});
    message[1] = 0x00; // a support request, refused by its length all the same
    expectOnEach({kCan}, message, Route::Message, &RecordingObdListener::monitorResults,
                 std::vector<MonitorRecord>{});
}

// The handler is called without an Obd around it, because its result does not show in the records.
// A decoded last test gives 0 and a skipped one gives 1, whatever came before, so the result does
// not tell whether records were delivered: known then unknown gives 1 with one record.
TEST(MonitorHandlerResultTest, TheResultIsThatOfTheLastTestsValue)
{
    struct ResultCase {
        Bytes message;
        int result;
        std::size_t delivered;
    };
    const Bytes known = {0x01, 0x01, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
    const Bytes unknown = {0x01, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
    const std::vector<ResultCase> cases = {
        {concat({{0x46}, known}), 0, 1},
        {concat({{0x46}, known, unknown}), 1, 1},
        {concat({{0x46}, unknown, known}), 0, 1},
        {{0x46, 0x01}, 1, 0},
        {{0x46, 0x40, 0x01, 0x02, 0x03, 0x04}, 1, 1}, // support answers are delivered, result 1
    };
    for (const ResultCase& c : cases) {
        RecordingObdListener seen;
        MonitorHandler handler;
        // The handler is new for each message, so no result or unit can come from the case before.
        handler.setListener(&seen);
        EXPECT_EQ(handler.handle(c.message.data(), static_cast<std::uint16_t>(c.message.size()), kEcu,
                                 kTimeStamp, kCan),
                  c.result);
        EXPECT_EQ(seen.monitorResults.size(), c.delivered);
    }
}

// ---------------------------------------------------------------------------------------------
// Control of an on-board system (0x48, 0x7F 0x08)

ControlRecord control(std::uint8_t tid, const Bytes& data)
{
    auto r = newRecord<ControlRecord>(8, kEcu, kTimeStamp);
    r.tid = tid;
    // For a negative answer the test id is expected as 0x7F and the data starts after the 0x08;
    // for a 0x48 answer the data starts after the test id.
    putBytes(r.controlData, data);
    return r;
}

TEST_F(TestResultHandlersTest, ControlResults)
{
    // At most five data bytes are kept: the older negative answer has six after 0x08, and its
    // last, 0x05, is dropped. A support answer keeps four; on an older protocol these start one
    // byte later, so 0xFF is skipped and 0x55 is left out.
    const std::vector<Case<ControlRecord>> cases = {
        {"a negative answer to service 0x08", {0x7F, 0x08, 0x22}, Route::Frame, kCanProtocols,
         {control(0x7F, {0x22})}},
        {"a negative answer on an older protocol", {0x7F, 0x08, 0x22, 0x01, 0x02, 0x03, 0x04, 0x05},
         Route::Frame, kOlderProtocols, {control(0x7F, {0x22, 0x01, 0x02, 0x03, 0x04})}},
        {"a negative answer to another service is ignored", {0x7F, 0x01, 0x22}, Route::Frame,
         kCanProtocols, {}},
        {"a CAN support answer", {0x48, 0x00, 0x11, 0x22, 0x33, 0x44}, Route::Frame, kCanProtocols,
         {control(0x00, {0x11, 0x22, 0x33, 0x44})}},
        {"0xA0 is a support request like 0x00", {0x48, 0xA0, 0x11, 0x22, 0x33, 0x44}, Route::Frame,
         kCanProtocols, {control(0xA0, {0x11, 0x22, 0x33, 0x44})}},
        {"an older-protocol support answer skips a filler byte",
         {0x48, 0x20, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55}, Route::Frame, kOlderProtocols,
         {control(0x20, {0x11, 0x22, 0x33, 0x44})}},
        {"test 1 keeps five bytes", {0x48, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05}, Route::Frame,
         kCanProtocols, {control(0x01, {0x01, 0x02, 0x03, 0x04, 0x05})}},
        {"test 1 on an older protocol", {0x48, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, Route::Frame,
         kOlderProtocols, {control(0x01, {0x01, 0x02, 0x03, 0x04, 0x05})}},
        {"an unlisted test id is not delivered", {0x48, 0x02, 0x01}, Route::Frame, kCanProtocols, {}},
        {"a short support answer: the missing bytes read as zero", {0x48, 0xE0, 0x11}, Route::Message,
         kCanProtocols, {control(0xE0, {0x11})}},
        {"a message without its test id answers nothing", {0x48}, Route::Message, kCanProtocols, {}},
    };
    expectCases(cases, &RecordingObdListener::controlResults);
}

TEST_F(TestResultHandlersTest, WithoutAListenerNothingIsDelivered)
{
    RecordingObdListener seen;
    // Set first and then cleared, so that the test covers taking a listener away, and a pointer
    // kept by mistake would show up as records in it.
    obd.setListener(&seen);
    obd.setListener(nullptr);
    const Bytes volts = {0x46, 0x21, 0x01, 0x0B, 0x30, 0x39, 0x00, 0x00, 0xFF, 0xFF};
    send(obd, kCan, volts, Route::Message);
    send(obd, kCan, {0x46, 0x00, 0x01, 0x02, 0x03, 0x04});
    send(obd, kCan, {0x45, 0x01, 0x01, 0xA0});
    send(obd, kCan, {0x48, 0x01, 0x01});
    send(obd, kCan, {0x7F, 0x08, 0x22});
    EXPECT_EQ(seen.total(), 0U);
}

} // namespace
} // namespace quillon
