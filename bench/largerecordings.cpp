#include "bench/largerecordings.h"

#include <array>
#include <vector>

#include "common/obd/pidinfo.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"

namespace quillon::bench {

namespace {

using namespace testsupport;

constexpr std::uint16_t kTicksPerSecond = 100;

// A value that wanders over its range from sample to sample, as live readings do.
std::uint8_t wander(std::size_t k, unsigned salt)
{
    return static_cast<std::uint8_t>((k * 37 + salt * 101 + (k >> 5) * 13) & 0xFF);
}

PdbBuilder runBuilder(std::uint32_t type, std::string_view what)
{
    PdbBuilder builder;
    builder.name(what).type(type).appInfo(
        runAppInfoBlock({"Bench Coupe 3.0", "Largest run", "2024", std::string_view(what),
                         "Made by quillon-bench: every record the handheld can hold"},
                        kTicksPerSecond));
    return builder;
}

// One mode 1 entry: the PID and as many data bytes as the PID table gives it.
void appendEntry(Bytes& message, std::uint8_t pid, std::size_t k)
{
    PidInfo info;
    info.init(1, pid, 0);
    message.push_back(pid);
    for (int i = 1; i < info.size; ++i)
        message.push_back(wander(k, static_cast<unsigned>(pid + i)));
}

std::size_t entrySize(std::uint8_t pid)
{
    PidInfo info;
    info.init(1, pid, 0);
    return static_cast<std::size_t>(info.size);
}

// The PIDs in turn, 0x00 to 0xFF and round again.
class PidCycle {
public:
    std::uint8_t peek() const { return next_; }
    std::uint8_t take() { return next_++; }

private:
    std::uint8_t next_ = 0;
};

} // namespace

Bytes largePowerTorqueRun(std::uint16_t records)
{
    PdbBuilder builder = runBuilder(1, "Dyno pull");
    for (std::uint32_t k = 0; k < records; ++k)
        builder.addRecord(powerTorqueRecord(static_cast<std::uint16_t>(700 + (k * 7) % 7300), 1000 + 2 * k));
    return builder.build();
}

Bytes largeAccelerationRun(std::uint16_t records)
{
    PdbBuilder builder = runBuilder(4, "Acceleration");
    for (std::uint32_t k = 0; k < records; ++k)
        builder.addRecord(accelerationRecord(static_cast<std::uint8_t>((k / 64) % 256), 1000 + 2 * k));
    return builder.build();
}

Bytes largeCommunicationLog(std::uint16_t records)
{
    // A polling session on every protocol the interface speaks: a request, then its answer.
    struct Exchange {
        Bytes request;
        Bytes answer;
    };
    const std::array<Exchange, 6> exchanges{{
        {{0x2D, 0x82, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C}, {0x2D, 0x82, 0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8}},
        {{0x2D, 0x85, 0x05, 0xC1, 0x33, 0xF1, 0x01, 0x0D}, {0x2D, 0x01, 0x83, 0xF1, 0x11, 0x41, 0x0D, 0x32}},
        {{0x2D, 0x01, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x05}, {0x2D, 0x81, 0x48, 0x6B, 0x10, 0x41, 0x05, 0x7B}},
        {{0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01, 0x0C},
         {0x2D, 0x88, 0x07, 0xE8, 0x00, 0x04, 0x41, 0x0C, 0x1A, 0xF8}},
        {{0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x09, 0x02},
         {0x2D, 0x88, 0x07, 0xE8, 0x00, 0x10, 0x14, 0x49, 0x02, 0x01, 0x31, 0x51, 0x44}},
        {{0x2D, 0xF0}, {0x2D, 0x80, 0x00, 0x03}},
    }};
    PdbBuilder builder;
    builder.name("Bench log").type(kComLogType).appInfo(comLogAppInfoBlock("Bench Coupe 3.0 polling", kTicksPerSecond));
    for (std::uint32_t k = 0; k < records; ++k) {
        const Exchange& exchange = exchanges[(k / 2) % exchanges.size()];
        ComLogFrame frame;
        frame.isSend = k % 2 == 0 ? 1 : 0;
        frame.ticks = 48000 + 3 * k;
        frame.bytes = frame.isSend != 0 ? exchange.request : exchange.answer;
        frame.bytes.resize(frame.isSend != 0 ? 15 : 14, 0);
        frame.bytes.back() = wander(k, 7); // the check byte
        builder.addRecord(comLogRecord(frame));
    }
    return builder.build();
}

Bytes largeLiveDataLog(std::size_t samples)
{
    std::vector<Bytes> frames;
    frames.reserve(samples);
    PidCycle pids;
    for (std::size_t k = 0; frames.size() < samples; ++k) {
        switch (k % 4) {
        case 0:
        case 1: {
            // VPW and KWP answers: one PID in the eight-byte message area.
            Bytes message{0x41};
            appendEntry(message, pids.take(), k);
            frames.push_back(liveSample(k % 4 == 0 ? kVpwResponse : kKwpResponse, message));
            break;
        }
        case 2: {
            // A CAN single frame: as many PIDs as its seven data bytes hold.
            Bytes frame{0x00, 0x41};
            do
                appendEntry(frame, pids.take(), k);
            while (frame.size() - 1 + entrySize(pids.peek()) <= 7);
            frame[0] = static_cast<std::uint8_t>(frame.size() - 1);
            frames.push_back(canSample(frame));
            break;
        }
        default: {
            // A CAN multi-frame answer of twelve PIDs.
            Bytes message{0x41};
            for (int i = 0; i < 12; ++i)
                appendEntry(message, pids.take(), k);
            for (Bytes& frame : canMultiFrame(message))
                if (frames.size() < samples)
                    frames.push_back(std::move(frame));
            break;
        }
        }
    }
    return liveDataRecording({"Bench Coupe 3.0", "Live data", "VPW KWP CAN", "Every PID of the table",
                              "Made by quillon-bench: the most samples of a long session"},
                             frames)
        .name("Bench live data")
        .build();
}

} // namespace quillon::bench
