#include "common/obd/obd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/obd/palmerrmsg.h"
#include "common/obd/pidinfo.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t vpw = 0;
constexpr std::int32_t kwp = 4;
constexpr std::int32_t can11Bit500k = 6;

// Everything the decoder reports, listener callbacks and error reports alike, in the order it
// happens, each entry prefixed with the number of the frame being processed.
class EventLog {
public:
    void add(const std::string& entry) { entries.push_back(std::to_string(frame) + ": " + entry); }
    int frame = 0;
    std::vector<std::string> entries;
};

EventLog* activeLog = nullptr;

void recordReport(const char*, int, const char* message)
{
    if (activeLog != nullptr)
        activeLog->add(std::string("report ") + message);
}

std::string text(const char* field, std::size_t width)
{
    return std::string(field, strnlen(field, width));
}

class RecordingListener : public ObdListener {
public:
    explicit RecordingListener(EventLog& log) : log_(log) {}

    void onDtcByStatus(const DtcStatusRecord* r) override
    {
        log_.add("dtcByStatus " + text(r->dtcText, sizeof r->dtcText) + " " + std::to_string(r->codeInfo));
    }
    void onDtcStatus(const DtcStatusRecord* r) override
    {
        log_.add("dtcStatus " + text(r->dtcText, sizeof r->dtcText) + " " + std::to_string(r->codeInfo));
    }
    void onVehicleInfo(const VehicleInfoRecord* r) override
    {
        log_.add("vehicleInfo " + std::to_string(r->infoType) + " " +
                 text(reinterpret_cast<const char*>(r->itemData), sizeof r->itemData));
    }
    void onControlResult(const ControlRecord* r) override
    {
        log_.add("control " + std::to_string(r->tid) + " " + std::to_string(r->controlData[0]));
    }
    void onPendingDtc(const DtcRecord* r) override
    {
        log_.add("pendingDtc " + text(r->dtcText1, sizeof r->dtcText1));
    }
    void onMonitorResult(const MonitorRecord* r) override
    {
        log_.add("monitor " + std::to_string(r->mid) + " " + std::to_string(r->tid));
    }
    void onO2SensorResult(const O2SensorRecord* r) override
    {
        log_.add("o2Sensor " + std::to_string(r->tid));
    }
    void onClearDtc(const ClearDtcRecord* r) override
    {
        log_.add("clearDtc " + std::to_string(r->service));
    }
    void onStoredDtc(const DtcRecord* r) override
    {
        log_.add("storedDtc " + std::to_string(r->mode) + " " + text(r->dtcText1, sizeof r->dtcText1));
    }
    void onFreezeFrame(const PidValue* v) override { log_.add("freezeFrame " + describe(*v)); }
    void onCurrentData(const PidValue* v) override { log_.add("current " + describe(*v)); }

private:
    static std::string describe(const PidValue& v)
    {
        return std::to_string(v.pid) + " " + text(v.metricText, sizeof v.metricText) + "/" +
               (v.hasEnglish ? text(v.englishText, sizeof v.englishText) : std::string());
    }

    EventLog& log_;
};

// Captures the error reports and restores the process-wide fuel-trim flag of the decoder.
class ObdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        activeLog = &log;
        previousHandler_ = setReportHandler(recordReport);
        decoder.setListener(&listener);
    }
    void TearDown() override
    {
        setReportHandler(previousHandler_);
        activeLog = nullptr;
    }

    void feed(const std::vector<RecvFrame>& frames)
    {
        for (const RecvFrame& frame : frames) {
            ++log.frame;
            decoder.processFrame(frame);
        }
    }

    EventLog log;
    RecordingListener listener{log};
    Obd decoder;

private:
    ReportHandler previousHandler_ = nullptr;
};

// A frame whose message area (bytes 5 to 12) starts with the given bytes; the check byte is
// set so that a decoder reading past the message area would see a PID there.
RecvFrame frame(std::int32_t protocol, const Bytes& area, std::uint8_t ecu = 0)
{
    RecvFrame f;
    f.bytes[0] = 0x40;
    f.bytes[1] = 0x88;
    for (std::size_t i = 0; i < area.size() && i < 8; ++i)
        f.bytes[5 + i] = area[i];
    f.bytes[13] = 0x05;
    f.ecu = ecu;
    f.timeStamp = 1234;
    f.protocol = protocol;
    return f;
}

RecvFrame canFrame(const Bytes& area, std::uint8_t ecu = 0) { return frame(can11Bit500k, area, ecu); }

// The first frame and the consecutive frames that carry message, with the first frame
// announcing `announced` bytes. Consecutive frames are filled up with 0xAA and numbered from 1,
// wrapping from 15 to 0.
std::vector<RecvFrame> multiFrame(const Bytes& message, std::uint16_t announced, std::uint8_t ecu = 0)
{
    Bytes padded = message;
    std::vector<RecvFrame> frames;
    Bytes first = {static_cast<std::uint8_t>(0x10 | (announced >> 8)), static_cast<std::uint8_t>(announced)};
    for (std::size_t i = 0; i < 6; ++i)
        first.push_back(i < padded.size() ? padded[i] : 0xAA);
    frames.push_back(canFrame(first, ecu));
    std::uint8_t sequence = 1;
    // At least one consecutive frame, also for messages that the first frame holds whole.
    const std::size_t end = std::max<std::size_t>({announced, message.size(), 7});
    for (std::size_t at = 6; at < end; at += 7) {
        Bytes next = {static_cast<std::uint8_t>(0x20 | sequence)};
        for (std::size_t i = at; i < at + 7; ++i)
            next.push_back(i < padded.size() ? padded[i] : 0xAA);
        frames.push_back(canFrame(next, ecu));
        sequence = (sequence + 1) & 0x0F;
    }
    return frames;
}

// A mode 1 message of an engine speed (1726) followed by n vehicle speeds 1, 2, ... n.
Bytes withRpm(int n)
{
    Bytes m = {0x41, 0x0C, 0x1A, 0xF8};
    for (int i = 1; i <= n; ++i) {
        m.push_back(0x0D);
        m.push_back(static_cast<std::uint8_t>(i));
    }
    return m;
}

// A mode 1 message of n vehicle-speed entries (PID 0x0D), speeds 1, 2, ... n.
Bytes speeds(int n)
{
    Bytes m = {0x41};
    for (int i = 1; i <= n; ++i) {
        m.push_back(0x0D);
        m.push_back(static_cast<std::uint8_t>(i));
    }
    return m;
}

// The entries that a speeds() message delivers at frame `at`, for speeds first to last.
std::vector<std::string> speedEvents(int at, int first, int last)
{
    std::vector<std::string> events;
    for (int i = first; i <= last; ++i) {
        const int mph = (i * 621 + 500) / 1000; // thousandths of a mile, rounded
        events.push_back(std::to_string(at) + ": current 13 " + std::to_string(i) + "/" + std::to_string(mph));
    }
    return events;
}

// ---- processFrame and dispatch ------------------------------------------------------------

struct FrameCase {
    const char* name;
    std::vector<RecvFrame> frames;
    std::vector<std::string> expected;

    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class ProcessFrameTest : public ObdTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ProcessFrameTest, DeliversWhatTheFrameHolds)
{
    feed(GetParam().frames);
    EXPECT_EQ(log.entries, GetParam().expected);
    EXPECT_EQ(decoder.buffersInUse(), 0);
}

const Bytes twoPids = {0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32, 0x00, 0x00};

// One message of every routed response code but the PID services, in routing-table order.
std::vector<RecvFrame> everyResponseCode()
{
    return {frame(vpw, {0x43, 0x01, 0x33}), frame(vpw, {0x53, 0x01, 0x33}), frame(vpw, {0x44}),
            frame(vpw, {0x54}), frame(vpw, {0x45, 0x01, 0x01, 0xA0}), frame(vpw, {0x46, 0x00, 0xFF}),
            frame(vpw, {0x47, 0x01, 0x33}), frame(vpw, {0x48, 0x01, 0x05}), frame(vpw, {0x7F, 0x08, 0x22}),
            frame(vpw, {0x49, 0x02, 0x01, 0x00, 0x00, 0x00, 0x31}), frame(vpw, {0x57, 0x01, 0x33, 0x24}),
            frame(vpw, {0x58, 0x01, 0x01, 0x33, 0x24})};
}

INSTANTIATE_TEST_SUITE_P(
    Obd, ProcessFrameTest,
    ::testing::Values(
        FrameCase{"VpwFrameYieldsOnePid", {frame(vpw, twoPids)}, {"1: current 12 1726/"}},
        FrameCase{"IsoFrameYieldsOnePid", {frame(1, twoPids)}, {"1: current 12 1726/"}},
        FrameCase{"PwmFrameYieldsOnePid", {frame(2, twoPids), frame(3, twoPids)},
                  {"1: current 12 1726/", "2: current 12 1726/"}},
        FrameCase{"KwpFrameYieldsOnePid", {frame(kwp, twoPids)}, {"1: current 12 1726/"}},
        FrameCase{"CanSingleFrameYieldsEveryPid",
                  {canFrame({0x06, 0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32})},
                  {"1: current 12 1726/", "1: current 13 50/31"}},
        FrameCase{"EveryCanProtocolCounts",
                  {frame(5, {0x03, 0x41, 0x05, 0x7B}), frame(7, {0x03, 0x41, 0x05, 0x7B}),
                   frame(8, {0x03, 0x41, 0x05, 0x7B})},
                  {"1: current 5 83/181", "2: current 5 83/181", "3: current 5 83/181"}},
        FrameCase{"SingleFrameLengthLimitsTheMessage", {canFrame({0x03, 0x41, 0x05, 0x7B, 0x0D, 0x64})},
                  {"1: current 5 83/181"}},
        // Announces 9 bytes; only the 7 the frame holds are decoded and the check byte after
        // them (a PID byte if read) is not.
        FrameCase{"SingleFrameOverSevenBytesIsCutToSeven",
                  {canFrame({0x09, 0x41, 0x0D, 0x64, 0x05, 0x7B, 0x0D, 0x32})},
                  {"1: current 13 100/62", "1: current 5 83/181", "1: current 13 50/31"}},
        FrameCase{"SingleFrameAnnouncingFifteenIsCutToSeven",
                  {canFrame({0x0F, 0x41, 0x0D, 0x64, 0x05, 0x7B, 0x0D, 0x32})},
                  {"1: current 13 100/62", "1: current 5 83/181", "1: current 13 50/31"}},
        FrameCase{"FlowControlFrameIsInvalid", {canFrame({0x30, 0x41, 0x0D, 0x64})},
                  {"1: report Invalid CAN Frame Type"}},
        FrameCase{"UnknownFrameTypesAreInvalid",
                  {canFrame({0x41, 0x0D, 0x64}), canFrame({0x80, 0x41}), canFrame({0xF6, 0x41})},
                  {"1: report Invalid CAN Frame Type", "2: report Invalid CAN Frame Type",
                   "3: report Invalid CAN Frame Type"}},
        FrameCase{"FreezeFrameGoesToItsOwnCallback",
                  {canFrame({0x07, 0x42, 0x05, 0x00, 0x7B, 0x0D, 0x00, 0x64})},
                  {"1: freezeFrame 5 83/181", "1: freezeFrame 13 100/62"}},
        FrameCase{"EveryResponseCodeReachesItsHandler", everyResponseCode(),
                  {"1: storedDtc 3 P0133", "2: storedDtc 19 P0133", "3: clearDtc 4", "4: clearDtc 20",
                   "5: o2Sensor 1", "6: monitor 0 0", "7: pendingDtc P0133", "8: control 1 5", "9: control 127 34",
                   "10: vehicleInfo 2 1", "11: dtcStatus P0133 36", "12: dtcByStatus P0133 1"}},
        FrameCase{"UnroutedResponseCodesDeliverNothing",
                  {frame(vpw, {0x40, 0x0D, 0x64}), frame(vpw, {0x4A, 0x0D, 0x64}),
                   frame(vpw, {0x7F, 0x01, 0x12}), frame(vpw, {0x01, 0x0D, 0x64}),
                   canFrame({0x03, 0x7E, 0x0D, 0x64})},
                  {}},
        // A message is routed by the bytes it holds: the frame bytes after an empty or a
        // one-byte message are not part of it.
        FrameCase{"EmptyOrTooShortMessageIsNotRouted",
                  {canFrame({0x00, 0x44}), canFrame({0x00, 0x41, 0x0D, 0x64}), canFrame({0x01, 0x7F, 0x08, 0x22})},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObdTest, SetListenerReturnsTheListenerItReplaces)
{
    Obd fresh;
    EventLog otherLog;
    RecordingListener other(otherLog);
    EXPECT_EQ(fresh.setListener(&listener), nullptr);
    EXPECT_EQ(fresh.setListener(&other), &listener);
    EXPECT_EQ(fresh.listener(), &other);
    EXPECT_EQ(fresh.setListener(nullptr), &other);
}

TEST_F(ObdTest, WithoutListenerNothingIsDelivered)
{
    EXPECT_EQ(decoder.setListener(nullptr), &listener);
    feed({canFrame({0x06, 0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32}),
          canFrame({0x07, 0x42, 0x05, 0x00, 0x7B, 0x0D, 0x00, 0x64})});
    feed(multiFrame(speeds(5), 11));
    feed(everyResponseCode());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(decoder.buffersInUse(), 0);
}

TEST_F(ObdTest, FuelTrimFlagGivesTwoDataBytes)
{
    const RecvFrame trim = canFrame({0x06, 0x41, 0x06, 0x80, 0x85, 0x0D, 0x64});
    decoder.setTwoByteFuelTrim(1);
    feed({trim});
    decoder.setTwoByteFuelTrim(0);
    feed({trim});
    EXPECT_EQ(log.entries, (std::vector<std::string>{"1: current 6 0.0/", "1: current 13 100/62",
                                                     "2: current 6 0.0/", "2: current 133 /"}));
}

TEST_F(ObdTest, ANewDecoderGivesTheFuelTrimsOneDataByte)
{
    decoder.setTwoByteFuelTrim(1);
    Obd fresh;
    EXPECT_EQ(fresh.twoByteFuelTrim(), 0);
    EXPECT_EQ(decoder.twoByteFuelTrim(), 1); // each decoder has its own flag
}

// ---- CAN reassembly -----------------------------------------------------------------------

struct ReassemblyCase {
    const char* name;
    std::vector<RecvFrame> frames;
    std::vector<std::string> expected;
    std::uint16_t buffersInUseAfter;

    friend void PrintTo(const ReassemblyCase& c, std::ostream* os) { *os << c.name; }
};

class ReassemblyTest : public ObdTest, public ::testing::WithParamInterface<ReassemblyCase> {};

TEST_P(ReassemblyTest, CollectsAndDispatches)
{
    feed(GetParam().frames);
    EXPECT_EQ(log.entries, GetParam().expected);
    EXPECT_EQ(decoder.buffersInUse(), GetParam().buffersInUseAfter);
}


std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> overflowReports()
{
    std::vector<std::string> reports;
    for (int at = 38; at <= 43; ++at)
        reports.push_back(std::to_string(at) + ": report CAN holding buffer overflow");
    return reports;
}

std::vector<ReassemblyCase> reassemblyCases()
{
    std::vector<ReassemblyCase> cases;
    const Bytes vin = {0x49, 0x02, 0x01, '1', 'G', '1', 'J', 'C', '5', '4', '4',
                       '4', 'R', '7', '2', '5', '2', '3', '6', '7'};
    cases.push_back({"VinOfTwentyBytesCompletesWithItsLastFrame", multiFrame(vin, 20),
                     {"3: vehicleInfo 2 1G1JC5444R7252367"}, 0});
    // Cut to 18 bytes, the message no longer holds the whole 17-character item.
    cases.push_back({"VinCutTo18Bytes", multiFrame(vin, 18), {}, 0});
    cases.push_back({"TwentyByteMessageCompletesWithItsLastFrame",
                     multiFrame(withRpm(8), 20),
                     join({{"3: current 12 1726/"}, speedEvents(3, 1, 8)}),
                     0});
    cases.push_back({"AnnouncedLengthCutsTheFillerOff",
                     multiFrame(withRpm(8), 18),
                     join({{"3: current 12 1726/"}, speedEvents(3, 1, 7)}),
                     0});
    // 0x80 is 128 bytes, completed by the 18th consecutive frame.
    cases.push_back({"LengthByte0x80Is128", multiFrame(withRpm(62), 0x80),
                     join({{"19: current 12 1726/"}, speedEvents(19, 1, 62)}), 0});
    // Seventeen consecutive frames numbered 1 to 15, 0, 1.
    cases.push_back({"SequenceWrapsFrom15To0", multiFrame(speeds(62), 125), speedEvents(18, 1, 62), 0});
    cases.push_back({"FrameWithWrongSequenceResets",
                     [] {
                         auto f = multiFrame(speeds(10), 21);
                         f[2].bytes[5] = 0x23; // 0x22 expected
                         return f;
                     }(),
                     {},
                     0});
    cases.push_back({"OrphanConsecutiveFrameResets",
                     {multiFrame(speeds(5), 11, 1)[0], canFrame({0x21, 0x0D}, 2), canFrame({0x21, 0x0D, 0x05}, 1)},
                     {},
                     0});
    // On a fresh decoder every buffer is empty with ecu 0 and sequence 0: a frame numbered 0
    // from ecu 0 must still find no buffer.
    cases.push_back({"OrphanFrameNumberedZeroFromEcu0", {canFrame({0x20, 0x41, 0x0D, 0x64}, 0)}, {}, 0});
    // A wrong sequence number throws away the other messages under reassembly too.
    cases.push_back({"WrongSequenceEmptiesEveryBuffer",
                     [] {
                         auto a = multiFrame(speeds(5), 11, 1);
                         auto b = multiFrame(speeds(10), 21, 2);
                         return std::vector<RecvFrame>{a[0], b[0], b[2], a[1]};
                     }(),
                     {},
                     0});
    cases.push_back({"TwoMessagesOfOneServiceAndEcuAreBothHeld",
                     {multiFrame(speeds(10), 21)[0], multiFrame(speeds(9), 19)[0]},
                     {},
                     2});
    // The two messages share service and ecu: both frames numbered 1 go to buffer 0, where
    // the second is out of sequence.
    cases.push_back({"TwoMessagesOfOneServiceAndEcuEndInAReset",
                     [] {
                         auto a = multiFrame(speeds(10), 21);
                         auto b = multiFrame(speeds(9), 19);
                         return std::vector<RecvFrame>{a[0], b[0], a[1], b[1]};
                     }(),
                     {},
                     0});
    cases.push_back({"MessagesOfOneServiceFromTwoEcusAreCollectedSideBySide",
                     [] {
                         auto a = multiFrame(speeds(5), 11, 1);
                         auto b = multiFrame(speeds(4), 9, 2);
                         return std::vector<RecvFrame>{a[0], b[0], b[1], a[1]};
                     }(),
                     join({speedEvents(3, 1, 4), speedEvents(4, 1, 5)}),
                     0});
    // Emptied buffers keep their payload; only those in use count when a first frame looks
    // for another service. Here buffer 1 keeps the 0x42 of a message thrown away.
    cases.push_back({"EmptiedBufferOfAnotherServiceDoesNotReset",
                     [] {
                         const Bytes freeze = {0x42, 0x05, 0x00, 0x7B, 0x0D, 0x00, 0x64, 0x05, 0x00, 0x00};
                         auto c = multiFrame(speeds(5), 11, 3);
                         auto d = multiFrame(speeds(4), 9, 4);
                         return std::vector<RecvFrame>{multiFrame(freeze, 10, 1)[0], multiFrame(freeze, 10, 2)[0],
                                                       c[0], d[0], c[1], d[1]};
                     }(),
                     join({speedEvents(5, 1, 5), speedEvents(6, 1, 4)}),
                     0});
    cases.push_back({"FirstFrameOfAnotherServiceResets",
                     [] {
                         auto a = multiFrame(speeds(5), 11, 1);
                         auto b = multiFrame({0x42, 0x05, 0x00, 0x7B, 0x0D, 0x00, 0x64, 0x05, 0x00, 0x00}, 10, 2);
                         return std::vector<RecvFrame>{a[0], b[0], b[1], a[1]};
                     }(),
                     {"3: freezeFrame 5 83/181", "3: freezeFrame 13 100/62", "3: freezeFrame 5 -40/-40"},
                     0});
    // Buffers 0 and 1 hold ecu 1 and ecu 2; completing ecu 1 lowers the count to 1, so the
    // next first frame (ecu 3) takes buffer 1 and replaces ecu 2's message.
    const auto completionThenFirstFrame = [](bool lastFrameOfEcu3) {
        auto a = multiFrame(speeds(5), 11, 1);
        auto b = multiFrame(speeds(4), 9, 2);
        auto c = multiFrame(speeds(6), 13, 3);
        return std::vector<RecvFrame>{a[0], b[0], a[1], c[0], lastFrameOfEcu3 ? c[1] : b[1]};
    };
    cases.push_back({"CompletionLowersTheCount", completionThenFirstFrame(false), speedEvents(3, 1, 5), 0});
    cases.push_back({"CompletionLeavesTheOthersWaiting", completionThenFirstFrame(true),
                     join({speedEvents(3, 1, 5), speedEvents(5, 1, 6)}), 1});
    cases.push_back({"SeventhMessageIsHeld",
                     [] {
                         std::vector<RecvFrame> f;
                         for (std::uint8_t ecu = 1; ecu <= 7; ++ecu)
                             f.push_back(multiFrame(speeds(5), 11, ecu)[0]);
                         f.push_back(multiFrame(speeds(5), 11, 7)[1]);
                         return f;
                     }(),
                     speedEvents(8, 1, 5),
                     6});
    cases.push_back({"EighthMessageEmptiesEveryBuffer",
                     [] {
                         std::vector<RecvFrame> f;
                         for (std::uint8_t ecu = 1; ecu <= 8; ++ecu)
                             f.push_back(multiFrame(speeds(5), 11, ecu)[0]);
                         f.push_back(multiFrame(speeds(5), 11, 8)[1]);
                         f.push_back(multiFrame(speeds(5), 11, 1)[1]);
                         return f;
                     }(),
                     {},
                     0});
    // 300 bytes: 42 consecutive frames, the last six arriving with more than 256 received.
    // 256 bytes: 36 consecutive frames, the last of which fills the payload with five of its
    // seven bytes; the message is whole and every PID is delivered, without a report.
    cases.push_back({"MessageOf256BytesIsDelivered", multiFrame(withRpm(126), 256),
                     join({{"37: current 12 1726/"}, speedEvents(37, 1, 126)}), 0});
    // One byte more: still no report (257 bytes arrive with the same 36 frames), but the
    // message is refused.
    cases.push_back({"MessageOf257BytesIsRefused", multiFrame(withRpm(126), 257), {}, 0});
    cases.push_back({"MessageOver256BytesOverflowsAndIsRefused", multiFrame(speeds(149), 300),
                     overflowReports(), 0});
    // Dispatched all the same: a handler that does not look at the length decodes it.
    cases.push_back({"MessageOver256BytesIsStillDispatched", multiFrame({0x44}, 300),
                     join({overflowReports(), {"43: clearDtc 4"}}), 0});
    cases.push_back({"ShortMessageIsReportedAndDispatched",
                     multiFrame({0x41, 0x0D, 0x64, 0x05, 0x7B, 0x0D}, 5),
                     {"2: report Received CAN consecutive bytes cannot be less than 8", "2: current 13 100/62",
                      "2: current 5 83/181"},
                     0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Obd, ReassemblyTest, ::testing::ValuesIn(reassemblyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The completed message carries the ecu and timeStamp of the frame that completes it.
TEST_F(ObdTest, CompletingFrameSuppliesEcuAndTimeStamp)
{
    struct Stamps : RecordingListener {
        using RecordingListener::RecordingListener;
        void onCurrentData(const PidValue* v) override { seen.emplace_back(v->ecu, v->timeStamp); }
        std::vector<std::pair<int, std::int32_t>> seen;
    } stamps(log);
    decoder.setListener(&stamps);
    auto frames = multiFrame(speeds(5), 11, 4);
    frames[0].timeStamp = 10;
    frames[1].timeStamp = 99;
    feed(frames);
    feed({canFrame({0x03, 0x41, 0x0D, 0x01}, 9)});
    EXPECT_EQ(stamps.seen, (std::vector<std::pair<int, std::int32_t>>{
                               {4, 99}, {4, 99}, {4, 99}, {4, 99}, {4, 99}, {9, 1234}}));
}

// A listener that raises (a failed write in an export) leaves no completed message behind:
// the next message for the same ecu is collected afresh.
TEST_F(ObdTest, ListenerThatRaisesLeavesNoMessageInUse)
{
    struct Raising : RecordingListener {
        using RecordingListener::RecordingListener;
        void onCurrentData(const PidValue*) override { throw std::runtime_error("write failed"); }
    } raising(log);
    decoder.setListener(&raising);
    const auto frames = multiFrame(speeds(5), 11, 2);
    feed({frames[0]});
    EXPECT_THROW(decoder.processFrame(frames[1]), std::runtime_error);
    EXPECT_EQ(decoder.buffersInUse(), 0);
    EXPECT_EQ(decoder.holdingBuffer(0).inUse, 0);

    decoder.setListener(&listener);
    feed(multiFrame(speeds(4), 9, 2));
    EXPECT_EQ(log.entries, speedEvents(3, 1, 4));
}

TEST_F(ObdTest, FirstFrameFillsItsBuffer)
{
    feed({canFrame({0x1F, 0xFF, 0x49, 0x02, 0x01, 0x31, 0x47, 0x31}, 3)});
    const HoldingBuffer& b = decoder.holdingBuffer(0);
    EXPECT_EQ(b.inUse, 1);
    EXPECT_EQ(b.ecu, 3);
    EXPECT_EQ(b.timeStamp, 1234);
    EXPECT_EQ(b.totalLength, 4095);
    EXPECT_EQ(b.received, 6);
    EXPECT_EQ(b.nextSequence, 1);
    EXPECT_EQ(Bytes(b.payload, b.payload + 6), (Bytes{0x49, 0x02, 0x01, 0x31, 0x47, 0x31}));
    EXPECT_EQ(decoder.buffersInUse(), 1);

    decoder.resetHoldingBuffers();
    EXPECT_EQ(decoder.buffersInUse(), 0);
    EXPECT_EQ(decoder.holdingBuffer(0).inUse, 0);
    EXPECT_EQ(decoder.holdingBuffer(0).totalLength, 0);
}

TEST_F(ObdTest, OverlongMessageStoresNoMoreThanThePayload)
{
    auto frames = multiFrame(speeds(149), 300);
    frames.pop_back(); // keep the message open to look at its buffer
    feed(frames);
    const HoldingBuffer& b = decoder.holdingBuffer(0);
    EXPECT_EQ(b.received, 6 + 7 * 41);
    EXPECT_EQ(b.payload[255], speeds(149)[255]);
    EXPECT_EQ(b.nextSequence, 42 % 16);
}

} // namespace
} // namespace quillon
