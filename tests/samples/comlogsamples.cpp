// Sample of a communication log: a bus scan that tries ISO, KWP and VPW without an answer,
// finds the vehicle on CAN with 11-bit identifiers at 500 kbit/s, reads engine speed, vehicle
// speed and the VIN (a first frame and two consecutive frames), then the battery voltage.

#include <cstdint>
#include <initializer_list>

#include "tests/samples/samples.h"
#include "tests/support/comlogrecords.h"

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
        frame.bytes.assign(bytes);
        frame.bytes.resize(frameLength - 1, 0);
        std::uint8_t sum = 0;
        for (std::size_t i = 1; i < frame.bytes.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + frame.bytes[i]);
        frame.bytes.push_back(sum);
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

const bool busScanRegistered = registerSample("bus-scan.pdb", busScan);

} // namespace

} // namespace quillon::samples
