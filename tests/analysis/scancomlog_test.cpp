// The scan report of communication logs: the received frames go through the decoder, the
// sent requests say which question each answer belongs to. The logs are built with the
// recording builder and read back from their file.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/scan/comlog.h"
#include "report/scanjson.h"
#include "analysis/scan/scan.h"
#include "tests/analysis/scanframes.h"
#include "tests/analysis/scanjsoncompare.h"
#include "tests/paramname.h"
#include "tests/reportcapture.h"
#include "tests/support/keptjson.h"
#include "tests/support/sensorscan.h"

namespace quillon::analysis {
namespace {

using namespace testsupport;
using namespace testsupport::vehicle;
using nlohmann::json;

constexpr std::uint16_t kEngine = 0x7E8;
constexpr std::uint16_t kTransmission = 0x7E9;

class VehicleComLogTest : public ::testing::Test {
protected:
    json scan(const ComLog& log)
    {
        report = scanComLog(log.records(), 2026);
        return kept(scanJson(report), "scan");
    }

    ScanReport report;
    test::ReportCapture reports;
};

TEST_F(VehicleComLogTest, AnswersBelongToTheQuestionsBeforeThem)
{
    ComLog log;
    log.send(canRequest({0x01, 0x00}))
        .receive(canAnswer(kEngine, {0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13}))
        .receive(canAnswer(kTransmission, {0x41, 0x00, 0x80, 0x00, 0x00, 0x00}))
        .send(canRequest({0x09, 0x02}))
        .receive(canAnswer(kEngine, joinBytes({{0x49, 0x02, 0x01}, textBytes("1HGCM82633A004352", 17)})))
        .send(canRequest({0x09, 0x0A}))
        .receive(canAnswer(kEngine, joinBytes({{0x49, 0x0A, 0x01}, textBytes("ECM", 4),
                                               textBytes("-EngineControl", 16)})))
        .receive(canAnswer(kTransmission, joinBytes({{0x49, 0x0A, 0x01}, textBytes("TCM", 4),
                                                     textBytes("-TransmissionCtl", 16)})))
        // The engine has no stored codes (a CAN answer without codes), the transmission one.
        .send(canRequest({0x03}))
        .receive(canAnswer(kEngine, {0x43, 0x00}))
        .receive(canAnswer(kTransmission, {0x43, 0x01, 0x07, 0x00}))
        // Pending codes are refused.
        .send(canRequest({0x07}))
        .receive(canAnswer(kEngine, {0x7F, 0x07, 0x12}))
        // Nobody answers the oxygen-sensor question; the interface says so.
        .send(canRequest({0x05, 0x01, 0x01}))
        .receive({0x2D, 0x80, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83})
        // Freeze frames 0 and 1.
        .send(canRequest({0x02, 0x02, 0x00}))
        .receive(canAnswer(kEngine, {0x42, 0x02, 0x00, 0x04, 0x20}))
        .send(canRequest({0x02, 0x0D, 0x01}))
        .receive(canAnswer(kEngine, {0x42, 0x0D, 0x01, 0x32}))
        // Test results: the support answer only.
        .send(canRequest({0x06, 0x00}))
        .receive(canAnswer(kEngine, {0x46, 0x00, 0xC0, 0x00, 0x00, 0x01}))
        .send(canRequest({0x04}))
        .receive(canAnswer(kEngine, {0x44}))
        // A received record of 9 bytes; what its record holds beyond them is not part of it.
        .send(canRequest({0x01, 0x0D}))
        .receive(withHeader(canAnswer(kEngine, {0x41, 0x0D, 0x32}).front(), 0x07, 0xE8, 0x00), 9)
        .receive(Bytes{0x2D, 0x88, 0x07, 0xE8, 0x00, 0x03, 0x41, 0x0D, 0x33}, 0)
        .send({0x2D, 0xF0});
    const json vehicle = scan(log);

    expectJson(vehicle["ecus"], R"([{"ecu": "7E8", "name": "ECM-EngineControl"},
                                    {"ecu": "7E9", "name": "TCM-TransmissionCtl"}])", "ecus");
    EXPECT_EQ(vehicle["vin"]["text"], "1HGCM82633A004352");
    EXPECT_EQ(vehicle["vin"]["checkDigit"], "valid");
    expectJson(vehicle["troubleCodes"]["stored"], R"([{"code": "P0700", "ecu": "7E9", "kind": "stored",
        "seen": 1, "codeInfo": null,
        "description": "Powertrain, generic code, transmission: transmission control module reports a fault",
        "system": "powertrain", "origin": "generic", "group": "transmission",
        "meaning": "transmission control module reports a fault"}])", "troubleCodes.stored");
    EXPECT_EQ(vehicle["troubleCodes"]["pending"], nullptr);
    expectJson(vehicle["negativeResponses"], R"([{"ecu": "7E8", "service": 7, "code": 18, "count": 1}])",
               "negativeResponses");
    expectJson(vehicle["interfaceErrors"], R"([{"number": 3, "count": 1}])", "interfaceErrors");
    expectJson(vehicle["freezeFrames"], R"([
        {"ecu": "7E8", "frame": 0, "code": "P0420", "values": [
            {"pid": 2, "name": "code that stored the freeze frame", "text": "P0420", "value": null,
             "unit": "", "english": null}]},
        {"ecu": "7E8", "frame": 1, "code": null, "values": [
            {"pid": 13, "name": "vehicle speed", "text": "50", "value": 50, "unit": "km/h",
             "english": {"value": 31, "unit": "mph"}}]}])",
               "freezeFrames");
    expectJson(vehicle["testResults"], "[]", "testResults");
    expectJson(vehicle["clears"], R"([{"ecu": "7E8", "service": 4, "count": 1}])", "clears");
    expectJson(vehicle["questions"], R"([
        {"mode": 1, "pid": 0, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 9, "pid": 2, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 9, "pid": 10, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 3, "pid": null, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 7, "pid": null, "asked": 1, "answered": 0, "refused": 1},
        {"mode": 5, "pid": 1, "asked": 1, "answered": 0, "refused": 0},
        {"mode": 2, "pid": 2, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 2, "pid": 13, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 6, "pid": 0, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 4, "pid": null, "asked": 1, "answered": 1, "refused": 0},
        {"mode": 1, "pid": 13, "asked": 1, "answered": 1, "refused": 0}])", "questions");
    ASSERT_EQ(vehicle["pids"].size(), 3u);
    expectJson(vehicle["pids"][2], R"({"pid": 13, "ecu": "7E8", "name": "vehicle speed", "unit": "km/h",
        "count": 1, "firstText": "50", "lastText": "50", "min": 50, "max": 50, "mean": 50, "first": 50,
        "last": 50, "english": {"unit": "mph", "min": 31, "max": 31, "mean": 31.05, "first": 31,
        "last": 31}})", "pids[2]");
    EXPECT_EQ(vehicle["valuesNumbered"], 3);
}

TEST_F(VehicleComLogTest, OlderProtocolLogWithItsOwnTests)
{
    ComLog log;
    vpwSensorScan(log);
    const json vehicle = scan(log);

    expectJson(vehicle["vin"], R"({"ecu": "10", "text": "1M8GDM9AXKP042788", "complete": true,
        "wellFormed": true, "checkDigit": "valid", "modelYears": [1989, 2019],
        "region": "North America"})", "vin");
    expectJson(vehicle["oxygenSensorTests"], R"([
        {"ecu": "10", "tid": 1, "sensor": 1, "test": "rich to lean threshold voltage", "support": false,
         "supportBytes": null, "value": 0.8, "min": null, "max": null, "unit": "V"},
        {"ecu": "10", "tid": 5, "sensor": 1, "test": "rich to lean switch time", "support": false,
         "supportBytes": null, "value": 0.1, "min": 0.04, "max": 0.2, "unit": "sec"},
        {"ecu": "10", "tid": 0, "sensor": 1, "test": "TID 0x00", "support": true,
         "supportBytes": "0x3F000000", "value": null, "min": null, "max": null, "unit": null}])", "oxygenSensorTests");
    expectJson(vehicle["controlAnswers"], R"([
        {"ecu": "10", "tid": 1, "negative": false, "data": "0x0001020304"},
        {"ecu": "10", "tid": 127, "negative": true, "data": "0x2200000000"}])", "controlAnswers");
    expectJson(vehicle["negativeResponses"], R"([{"ecu": "10", "service": 8, "code": 34, "count": 1}])",
               "negativeResponses");
    ASSERT_EQ(vehicle["questions"].size(), 6u);
    EXPECT_EQ(vehicle["questions"][5]["refused"], 1);
    EXPECT_EQ(vehicle["questions"][5]["answered"], 0);
    EXPECT_EQ(vehicle["questions"][4]["answered"], 1);
}

TEST_F(VehicleComLogTest, RepeatedQuestionsCountEachAskingAndRepeatedCodesOnce)
{
    ComLog log;
    for (int round = 0; round < 3; ++round) {
        log.send(canRequest({0x03}));
        // The third time, the answer does not come.
        if (round < 2)
            log.receive(canAnswer(kEngine, {0x43, 0x01, 0x01, 0x71}));
    }
    const json vehicle = scan(log);
    expectJson(vehicle["questions"], R"([{"mode": 3, "pid": null, "asked": 3, "answered": 2, "refused": 0}])",
               "questions");
    ASSERT_EQ(vehicle["troubleCodes"]["stored"].size(), 1u);
    EXPECT_EQ(vehicle["troubleCodes"]["stored"][0]["code"], "P0171");
    EXPECT_EQ(vehicle["troubleCodes"]["stored"][0]["seen"], 2);
}

TEST_F(VehicleComLogTest, LogWithoutFramesShowsEverySectionAsNotRecorded)
{
    ComLog log;
    // Requests that the vehicle never answers, and commands that ask it nothing.
    log.send({0x2D, 0x85, 0x05, 0xC1, 0x33, 0xF1, 0x81}).send(canRequest({0x09, 0x02})).send({0x2D, 0xF0});
    const json vehicle = scan(log);
    for (const char* section : {"ecus", "vin", "vins", "calibrations", "mil", "storedCodeCount", "readiness",
                                "statuses", "freezeFrames", "testResults", "pids", "interfaceErrors"})
        EXPECT_EQ(vehicle[section], nullptr) << section;
    expectJson(vehicle["troubleCodes"], R"({"stored": null, "pending": null, "other": null})",
               "troubleCodes");
    expectJson(vehicle["questions"], R"([{"mode": 9, "pid": 2, "asked": 1, "answered": 0, "refused": 0}])",
               "questions");
}

TEST_F(VehicleComLogTest, ControlUnitsAreNamedByTheIdentifierWidthOfTheirSession)
{
    // The same header bytes, 07 E8 08, after an 11-bit request and after a 29-bit one: the
    // identifier the CAN logs give each frame.
    const Bytes answer = withHeader(canAnswer(kEngine, {0x41, 0x0D, 0x32}).front(), 0x07, 0xE8, 0x08);
    ComLog standard;
    standard.send(canRequest({0x01, 0x0D})).receive(answer);
    scan(standard);
    ASSERT_EQ(report.ecus.size(), 1u);
    EXPECT_EQ(report.ecus[0].ecu, "7E8");

    ComLog extended;
    extended.send({0x2D, 0x92, 0x18, 0xDB, 0x33, 0xF1, 0x02, 0x01, 0x0D}).receive(answer);
    extended.send(canRequest({0x01, 0x0D})).receive(answer);
    scan(extended);
    ASSERT_EQ(report.ecus.size(), 2u);
    EXPECT_EQ(report.ecus[0].ecu, "1807E808");
    EXPECT_EQ(report.ecus[1].ecu, "7E8");
}

// ---- the records themselves -----------------------------------------------------------------

TEST(VehicleComLogRecords, ReceivedRecordKeepsOnlyItsValidBytes)
{
    ComLogRec record;
    record.length = 9;
    const Bytes bytes = {0x2D, 0x88, 0x07, 0xE8, 0x00, 0x03, 0x41, 0x0D,
                         0x32, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11};
    std::copy(bytes.begin(), bytes.end(), record.data.begin());
    const std::optional<RecvFrame> frame = receivedFrame(record);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->protocol, 5);
    EXPECT_EQ(Bytes(frame->bytes, frame->bytes + 9), Bytes(bytes.begin(), bytes.begin() + 9));
    EXPECT_EQ(Bytes(frame->bytes + 9, frame->bytes + RecvFrame::size), Bytes(5, 0));

    record.data[1] = 0x82;
    record.length = 200; // more than a record holds: its 14 frame bytes
    EXPECT_EQ(receivedFrame(record)->protocol, 0);
    EXPECT_EQ(receivedFrame(record)->bytes[13], 0xEE);

    record.length = 0;
    EXPECT_FALSE(receivedFrame(record));
    record.length = 14;
    record.isSend = 1;
    EXPECT_FALSE(receivedFrame(record));
}

struct RequestCase {
    const char* name;
    Bytes bytes;
    std::uint16_t length;
    std::optional<Request> request;

    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class VehicleRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(VehicleRequestTest, IsReadFromItsLayout)
{
    const RequestCase& c = GetParam();
    ComLogRec record;
    record.isSend = 1;
    record.length = c.length;
    std::copy(c.bytes.begin(), c.bytes.end(), record.data.begin());
    const std::optional<Request> request = requestOf(record);
    ASSERT_EQ(request.has_value(), c.request.has_value());
    if (request) {
        EXPECT_EQ(request->mode, c.request->mode);
        EXPECT_EQ(request->pid, c.request->pid);
        EXPECT_EQ(request->next, c.request->next);
    }
}

const RequestCase kRequestCases[] = {
    {"Vpw", {0x2D, 0x02, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C}, 15, Request{0x01, 0x0C, 0}},
    {"KwpFreezeFrame", {0x2D, 0x88, 0x06, 0xC2, 0x33, 0xF1, 0x02, 0x05, 0x01}, 15, Request{0x02, 0x05, 1}},
    {"Can", {0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x09, 0x02}, 15, Request{0x09, 0x02, 0}},
    {"CanFlowControlAsksNothing", {0x2D, 0x90, 0x00, 0x00, 0x07, 0xE0, 0x30, 0x00, 0x00}, 15, std::nullopt},
    {"CanExtendedFirst",
     {0x2D, 0x96, 0x18, 0xDB, 0x33, 0xF1, 0x03, 0x02, 0x0C, 0x02},
     15,
     Request{0x02, 0x0C, 2}},
    {"CanSlowInOtherPlace",
     {0x2D, 0x08, 0x00, 0x00, 0x07, 0xDF, 0x01, 0x03},
     15,
     Request{0x03, std::nullopt, 0}},
    {"ModeWithoutPid", {0x2D, 0x82, 0x04, 0x68, 0x6A, 0xF1, 0x07, 0x55}, 15, Request{0x07, std::nullopt, 0}},
    {"CutBeforeMode", {0x2D, 0x82, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C}, 6, std::nullopt},
    {"CutBeforePid", {0x2D, 0x82, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C}, 7, Request{0x01, std::nullopt, 0}},
    {"BusInitialisation", {0x2D, 0x85, 0x05, 0xC1, 0x33, 0xF1, 0x81, 0x00}, 15, std::nullopt},
    {"IsoInitialisation", {0x2D, 0x01, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x00}, 15, std::nullopt},
    {"Battery", {0x2D, 0xF0}, 15, std::nullopt},
    {"Filter", {0x2D, 0x97, 0x00, 0x00, 0x07, 0xE8, 0x01, 0x00}, 15, std::nullopt},
    {"Listening", {0x2D, 0x9F, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x00}, 15, std::nullopt},
    {"UnknownCommand", {0x2D, 0xB0, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C}, 15, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Requests, VehicleRequestTest, ::testing::ValuesIn(kRequestCases), test::ParamName{});

} // namespace
} // namespace quillon::analysis
