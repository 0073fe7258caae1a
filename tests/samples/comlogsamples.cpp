// Samples of communication logs: a bus scan that tries ISO, KWP and VPW without an answer,
// finds the vehicle on CAN with 11-bit identifiers at 500 kbit/s, reads engine speed, vehicle
// speed and the VIN (a first frame and two consecutive frames), then the battery voltage; and
// a scan of a car with trouble codes, on CAN too, that reads everything a report shows.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/samples/samples.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/obdframes.h"

namespace quillon::samples {

namespace {

using namespace testsupport;

constexpr std::uint16_t kTicksPerSecond = 100;

class ScanLog {
public:
    explicit ScanLog(PdbBuilder& builder) : builder_(builder) {}

    // A command to the interface: 15 bytes, the last the sum of bytes 1 to 13.
    void send(std::initializer_list<std::uint8_t> bytes, std::uint32_t ticksAfter) { add(true, bytes, 15, ticksAfter); }
    // A frame from the interface: 14 bytes, the last the sum of bytes 1 to 12.
    void receive(std::initializer_list<std::uint8_t> bytes, std::uint32_t ticksAfter) { add(false, bytes, 14, ticksAfter); }

private:
    void add(bool isSend, std::initializer_list<std::uint8_t> bytes, std::size_t frameLength, std::uint32_t ticksAfter)
    {
        ticks_ += ticksAfter;
        ComLogFrame frame;
        frame.isSend = isSend ? 1 : 0;
        frame.ticks = ticks_;
        frame.bytes = checkedFrame(Bytes(bytes), frameLength);
        builder_.addRecord(comLogRecord(frame));
    }

    PdbBuilder& builder_;
    std::uint32_t ticks_ = 482190;
};

Bytes busScan()
{
    PdbBuilder builder;
    builder.name("Bus scan").type(kComLogType).creationDate(0xC5A1D000).modificationDate(0xC5A1D0C0);
    builder.appInfo(comLogAppInfoBlock("Demo Coupe 2.0 bus scan", kTicksPerSecond));
    ScanLog log(builder);
    log.send({0x2D, 0x01, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x00}, 0);           // ISO INIT
    log.receive({0x2D, 0x80, 0x00, 0x03}, 31);                               // no answer on ISO
    log.send({0x2D, 0x85, 0x05, 0xC1, 0x33, 0xF1, 0x81, 0x00}, 2);           // KWP INIT
    log.receive({0x2D, 0x80, 0x00, 0x04}, 30);                               // no answer on KWP
    log.send({0x2D, 0x82, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x00}, 2);           // VPW 1ST
    log.receive({0x2D, 0x80, 0x00, 0x03}, 10);                               // no answer on VPW
    log.send({0x2D, 0x94, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x00}, 2);     // CAN SI 500KB 1ST, PIDs 01-20
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x06, 0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13}, 3);
    log.send({0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x0C}, 5);     // engine speed
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x04, 0x41, 0x0C, 0x1A, 0xF8}, 2);
    log.send({0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x0D}, 5);     // vehicle speed
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x03, 0x41, 0x0D, 0x32}, 2);
    log.send({0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x09, 0x02}, 5);     // VIN
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x10, 0x14, 0x49, 0x02, 0x01, 0x31, 0x51, 0x44}, 2);
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x21, 0x45, 0x4D, 0x4F, 0x43, 0x4F, 0x55, 0x50}, 1);
    log.receive({0x2D, 0x88, 0x07, 0xE8, 0x00, 0x22, 0x45, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31}, 1);
    log.send({0x2D, 0xF0}, 20);                                              // READ BATTERY
    return builder.build();
}

constexpr std::uint16_t kEngine = 0x7E8;
constexpr std::uint16_t kTransmission = 0x7E9;

// The engine at idle, warming up, with one blip of the throttle: rpm, coolant in °C, load in %.
struct IdleState {
    unsigned rpm;
    unsigned coolant;
    unsigned load;
};
constexpr IdleState kIdle[] = {
    {812, 86, 24}, {806, 86, 23}, {1460, 87, 41}, {2480, 87, 38},
    {1210, 87, 19}, {835, 88, 25}, {798, 88, 23},
};

std::uint8_t byteOf(unsigned value) { return static_cast<std::uint8_t>(value); }

// The handheld asks, waits, and the answer comes: a request and the frames that answer it.
void ask(ComLog& log, const Bytes& request, const std::vector<Bytes>& answer)
{
    log.wait(6).send(request).wait(2).receive(answer);
}

// A multi-frame answer: its first frame, the flow control that lets the rest come, the rest.
void askLong(ComLog& log, const Bytes& request, std::uint16_t id, const Bytes& message)
{
    const std::vector<Bytes> frames = canAnswer(id, message);
    log.wait(6).send(request).wait(2).receive(frames.front()).send(canFlowControl(id));
    log.receive(std::vector<Bytes>(frames.begin() + 1, frames.end()));
}

// A scan of the demo coupe with the lamp on: the engine unit has stored a catalyst and a lean
// code and holds a misfire pending, the transmission unit an input speed sensor code. Status,
// codes, the VIN, calibration and ECU names, test results, then four PIDs polled at idle.
Bytes scanWithCodes()
{
    ComLog log(482310);
    ask(log, canRequest({0x01, 0x00}, kCanSi500First),
        canAnswer(kEngine, {0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13}));
    log.receive(canAnswer(kTransmission, {0x41, 0x00, 0x80, 0x00, 0x00, 0x00}));
    // Engine: lamp on, 2 codes, spark; catalyst, evaporative system, oxygen sensor, its heater
    // and EGR supported, the evaporative system and EGR not complete. Transmission: 1 code,
    // its components monitored.
    ask(log, canRequest({0x01, 0x01}), canAnswer(kEngine, {0x41, 0x01, 0x82, 0x07, 0xE5, 0x84}));
    log.receive(canAnswer(kTransmission, {0x41, 0x01, 0x01, 0x04, 0x00, 0x00}));
    ask(log, canRequest({0x03}), canAnswer(kEngine, {0x43, 0x02, 0x04, 0x20, 0x01, 0x71}));
    log.receive(canAnswer(kTransmission, {0x43, 0x01, 0x07, 0x15}));
    ask(log, canRequest({0x07}), canAnswer(kEngine, {0x47, 0x01, 0x03, 0x01}));
    log.receive(canAnswer(kTransmission, {0x47, 0x00}));

    askLong(log, canRequest({0x09, 0x02}), kEngine,
            joinBytes({{0x49, 0x02, 0x01}, textBytes("1ZDCP2AE5RA012345", 17)}));
    askLong(log, canRequest({0x09, 0x04}), kEngine,
            joinBytes({{0x49, 0x04, 0x01}, textBytes("DMC20-4471R", 16)}));
    ask(log, canRequest({0x09, 0x06}), canAnswer(kEngine, {0x49, 0x06, 0x01, 0x5A, 0x3C, 0x91, 0xE7}));
    // Both units name themselves at once: their first frames, a flow control to each, then
    // their consecutive frames in turn.
    const Bytes nameAnswer = {0x49, 0x0A, 0x01};
    const std::vector<Bytes> engineName =
        canAnswer(kEngine, joinBytes({nameAnswer, textBytes("ECM", 4), textBytes("-EngineControl", 16)}));
    const std::vector<Bytes> gearboxName = canAnswer(
        kTransmission, joinBytes({nameAnswer, textBytes("TCM", 4), textBytes("-TransmissionCtl", 16)}));
    log.wait(6).send(canRequest({0x09, 0x0A})).wait(2);
    log.receive(engineName.front()).send(canFlowControl(kEngine));
    log.receive(gearboxName.front()).send(canFlowControl(kTransmission));
    for (std::size_t k = 1; k < engineName.size(); ++k)
        log.receive(engineName[k]).receive(gearboxName[k]);

    // Test results: the oxygen sensor's threshold passes (0.500 V within 0.100 and 0.900), the
    // catalyst fails (30 counts above 25), the small evaporative leak test has not run.
    ask(log, canRequest({0x06, 0x00}), canAnswer(kEngine, {0x46, 0x00, 0x80, 0x00, 0x00, 0x01}));
    ask(log, canRequest({0x06, 0x20}), canAnswer(kEngine, {0x46, 0x20, 0x80, 0x00, 0x00, 0x10}));
    const Bytes tests[] = {{0x46, 0x01, 0x01, 0x0B, 0x01, 0xF4, 0x00, 0x64, 0x03, 0x84},
                           {0x46, 0x21, 0x80, 0x24, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x19},
                           {0x46, 0x3C, 0x80, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
    for (const Bytes& test : tests)
        askLong(log, canRequest({0x06, test[1]}), kEngine, test);

    for (const IdleState& state : kIdle) {
        const unsigned quarterRpm = state.rpm * 4;
        ask(log, canRequest({0x01, 0x0C}),
            canAnswer(kEngine, {0x41, 0x0C, byteOf(quarterRpm >> 8), byteOf(quarterRpm)}));
        ask(log, canRequest({0x01, 0x0D}), canAnswer(kEngine, {0x41, 0x0D, 0x00}));
        ask(log, canRequest({0x01, 0x05}), canAnswer(kEngine, {0x41, 0x05, byteOf(state.coolant + 40)}));
        const unsigned load = (state.load * 255 + 50) / 100;
        ask(log, canRequest({0x01, 0x04}), canAnswer(kEngine, {0x41, 0x04, byteOf(load)}));
    }
    PdbBuilder builder = log.recording("Demo Coupe 2.0 trouble codes", kTicksPerSecond);
    return builder.name("Scan with codes").creationDate(0xC5A1F000).modificationDate(0xC5A1F0E0).build();
}

const bool busScanRegistered = registerSample("bus-scan.pdb", busScan);
const bool scanWithCodesRegistered = registerSample("scan-with-codes.pdb", scanWithCodes);

} // namespace

} // namespace quillon::samples
