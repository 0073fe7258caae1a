// quillon-formats-fixtures DIR: writes the recordings that the read-back checks export, and
// truth.json, what each holds as it was put in: the CAN frames of each communication log (with
// their ticks, identifiers and data bytes) and how many of its frames are of other kinds, and
// the rows that each table must give; and two scans that hold every finding of a scan report.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/obdframes.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/sensorscan.h"

namespace {

using namespace quillon::testsupport;
using nlohmann::json;

std::string hex(const Bytes& bytes)
{
    static constexpr const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// A communication log being built, with the truth of what it holds.
class CanLog {
public:
    // creationDate: seconds since 1904-01-01 as the header holds them, 0 for none.
    CanLog(std::string title, std::uint16_t ticksPerSecond, std::uint32_t creationDate)
        : ticksPerSecond_(ticksPerSecond), creationDate_(creationDate)
    {
        builder_.type(kComLogType).appInfo(comLogAppInfoBlock(title, ticksPerSecond)).creationDate(creationDate);
    }

    // A request the handheld sends on the bus: command code, the four identifier bytes, then the
    // eight data bytes and a checksum (15 bytes in all).
    void request(std::uint32_t ticks, std::uint8_t code, std::uint32_t id, bool extended, const Bytes& data)
    {
        Bytes bytes{0x2D, code, static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                    static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(14, 0);
        bytes.push_back(0x5A);
        add(true, ticks, bytes);
        canFrame(true, ticks, id, extended, Bytes(bytes.begin() + 6, bytes.begin() + 14));
    }
    // A CAN frame the interface passes on: response code 0x88, three identifier bytes as given,
    // the data bytes and the check byte; length cuts the record short.
    void response(std::uint32_t ticks, const Bytes& idBytes, std::uint32_t id, bool extended, const Bytes& data,
                  std::size_t length = 14)
    {
        Bytes bytes{0x2D, 0x88};
        bytes.insert(bytes.end(), idBytes.begin(), idBytes.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(13, 0);
        bytes.push_back(0xA5);
        bytes.resize(length);
        add(false, ticks, bytes);
        const std::size_t dataBytes = length > 13 ? 8 : (length > 5 ? length - 5 : 0);
        canFrame(false, ticks, id, extended,
                 Bytes(bytes.begin() + 5, bytes.begin() + 5 + static_cast<long>(dataBytes)));
    }
    // A frame that is no CAN frame.
    void other(bool isSend, std::uint32_t ticks, const Bytes& bytes)
    {
        add(isSend, ticks, bytes);
        ++leftOut_;
    }

    void write(const std::string& dir, const std::string& name, json& truth) const
    {
        builder_.writeTo(dir + "/" + name);
        truth.push_back({{"file", name}, {"ticksPerSecond", ticksPerSecond_}, {"firstTicks", firstTicks_},
                         {"creationDate", creationDate_}, {"leftOut", leftOut_}, {"frames", frames_}});
    }

private:
    void add(bool isSend, std::uint32_t ticks, const Bytes& bytes)
    {
        if (builder_.recordCount() == 0)
            firstTicks_ = ticks;
        ComLogFrame frame;
        frame.isSend = isSend ? 1 : 0;
        frame.ticks = ticks;
        frame.bytes = bytes;
        builder_.addRecord(comLogRecord(frame));
    }
    void canFrame(bool sent, std::uint32_t ticks, std::uint32_t id, bool extended, const Bytes& data)
    {
        frames_.push_back(
            {{"ticks", ticks}, {"id", id}, {"extended", extended}, {"sent", sent}, {"data", hex(data)}});
    }

    PdbBuilder builder_;
    std::uint16_t ticksPerSecond_;
    std::uint32_t creationDate_;
    std::uint32_t firstTicks_ = 0;
    std::uint64_t leftOut_ = 0;
    json frames_ = json::array();
};

void writeCanLogs(const std::string& dir, json& truth)
{
    // A bus scan at 60 ticks per second, made 2023-11-14 22:13:20: other protocols first, then
    // CAN with both identifier widths and every place of an 11-bit identifier in received
    // frames, a multi-frame answer, interface settings, a request without data and an answer
    // cut short; header bytes 07 E8 08 are 7E8 in the 11-bit session, 1807E808 in the 29-bit one.
    CanLog scan("Scan \xB0 1", 60, 0xE179A180);
    scan.other(true, 9000, {0x2D, 0x01, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0xCA});
    scan.other(false, 9031, {0x2D, 0x80, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x83});
    scan.other(true, 9033, {0x2D, 0x82, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0xF0});
    scan.other(false, 9040, {0x2D, 0x82, 0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x3F, 0xB8, 0x13, 0, 0, 0x11});
    scan.request(9042, 0x94, 0x7DF, false, {0x02, 0x01, 0x00});
    scan.response(9045, {0x07, 0xE8, 0x00}, 0x7E8, false, {0x06, 0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13, 0xAA});
    scan.response(9045, {0x00, 0x07, 0xE9}, 0x7E9, false, {0x06, 0x41, 0x00, 0x98, 0x18, 0x00, 0x01, 0xAA});
    scan.other(true, 9050, {0x2D, 0x97, 0x00, 0x00, 0x07, 0xE8, 0x00, 0x00, 0x07, 0xF8, 0, 0, 0, 0, 0x00});
    scan.other(true, 9051, {0x2D, 0x99, 0x00, 0x00, 0x00, 0x32, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    scan.request(9060, 0x90, 0x7DF, false, {0x02, 0x09, 0x02});
    scan.response(9062, {0x07, 0xE8, 0x00}, 0x7E8, false, {0x10, 0x14, 0x49, 0x02, 0x01, 0x31, 0x51, 0x44});
    scan.request(9063, 0x90, 0x7E0, false, {0x30, 0x00, 0x00});
    scan.response(9064, {0x07, 0xE8, 0x00}, 0x7E8, false, {0x21, 0x45, 0x4D, 0x4F, 0x43, 0x4F, 0x55, 0x50});
    scan.response(9065, {0x07, 0xE8, 0x00}, 0x7E8, false, {0x22, 0x45, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31});
    scan.request(9120, 0x92, 0x18DB33F1, true, {0x02, 0x01, 0x0C});
    scan.response(9122, {0xDA, 0xF1, 0x10}, 0x18DAF110, true, {0x04, 0x41, 0x0C, 0x1A, 0xF8, 0x55, 0x55, 0x55});
    scan.response(9123, {0xDA, 0xF1, 0x18}, 0x18DAF118, true, {0x03, 0x41, 0x0D, 0x32}, 9);
    scan.response(9124, {0x07, 0xE8, 0x08}, 0x1807E808, true, {0x03, 0x41, 0x0D, 0x33});
    scan.request(9200, 0x96, 0x18DB33F1, true, {});
    scan.other(false, 9201, {0x2D, 0x88, 0x07, 0xE8});
    scan.request(9210, 0x90, 0x7DF, false, {0x02, 0x01, 0x0D});
    scan.response(9212, {0x07, 0xE8, 0x08}, 0x7E8, false, {0x03, 0x41, 0x0D, 0x34});
    scan.write(dir, "scan.pdb", truth);

    // A log whose ticks go back after its first frames, as after a reset of the handheld: the
    // earliest frame is 3.333333 s before the first. Undated: its times start a day after 1970.
    CanLog reset("Reset", 60, 0);
    reset.request(600, 0x94, 0x7DF, false, {0x02, 0x01, 0x00});
    reset.response(594, {0x00, 0x07, 0xE8}, 0x7E8, false, {0x06, 0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13, 0x00});
    reset.request(400, 0x90, 0x7DF, false, {0x02, 0x01, 0x0D});
    reset.response(402, {0x07, 0xE8, 0x00}, 0x7E8, false, {0x03, 0x41, 0x0D, 0x32});
    reset.write(dir, "reset.pdb", truth);

    // A long log at 100 ticks per second whose tick counter wraps through zero: ECUs 7E8 to 7EF
    // answering in turn, every byte value in the data.
    CanLog many("Long log", 100, 0xE179A180);
    std::uint32_t ticks = 0xFFFFFF00u;
    for (unsigned i = 0; i < 3000; ++i) {
        many.request(ticks, 0x90, 0x7DF, false, {0x02, 0x01, static_cast<std::uint8_t>(i)});
        ticks += 1 + i % 3;
        const auto b = [&](unsigned k) { return static_cast<std::uint8_t>(i * 7 + k * 31); };
        many.response(ticks, {0x07, static_cast<std::uint8_t>(0xE8 + i % 8), 0x00}, 0x7E8 + i % 8, false,
                      {b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7)});
        ticks += 2;
        if (i % 100 == 0)
            many.other(false, ticks, {0x2D, 0x80, 0x00, static_cast<std::uint8_t>(i / 100), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    many.write(dir, "many.pdb", truth);

    // Only other protocols: an empty CAN log and a note of every frame.
    CanLog none("VPW only", 100, 0);
    none.other(true, 10, {0x2D, 0x02, 0x05, 0x68, 0x6A, 0xF1, 0x01, 0x0C, 0, 0, 0, 0, 0, 0, 0xF3});
    none.other(false, 12, {0x2D, 0x82, 0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8, 0, 0, 0, 0, 0x12});
    none.write(dir, "vpwonly.pdb", truth);
}

// The titles of every run: a degree sign (0xB0) and an e acute (0xE9) of the handheld's
// character set, a comma and quotes.
const std::array<std::string_view, 5> kTitles = {"Caf\xE9 run", "21 \xB0" "C", "3rd, then 4th", "\"fast\"", "E"};

void writeTables(const std::string& dir, json& truth)
{
    PdbBuilder dyno;
    dyno.type(1).appInfo(runAppInfoBlock(kTitles, 60));
    json dynoRows = json::array();
    for (unsigned i = 0; i < 400; ++i) {
        const std::uint32_t ticks = 50000 + i * 5 + i % 2;
        const auto rpm = static_cast<std::uint16_t>(2000 + 12 * i);
        dyno.addRecord(powerTorqueRecord(rpm, ticks));
        dynoRows.push_back({i + 1, ticks, rpm});
    }
    dyno.writeTo(dir + "/dyno.pdb");
    truth.push_back({{"file", "dyno.pdb"}, {"kind", "run"}, {"ticksPerSecond", 60},
                     {"header", {"Sample", "Time (s)", "Engine speed (rpm)"}}, {"rows", dynoRows}});

    PdbBuilder accel;
    accel.type(4).appInfo(runAppInfoBlock(kTitles, 100));
    json accelRows = json::array();
    for (unsigned i = 0; i < 120; ++i) {
        const std::uint32_t ticks = 700 + 10 * i;
        const auto speed = static_cast<std::uint8_t>(std::min(255u, i * 2));
        accel.addRecord(accelerationRecord(speed, ticks, 0xFF));
        accelRows.push_back({i + 1, ticks, speed});
    }
    accel.writeTo(dir + "/accel.pdb");
    truth.push_back({{"file", "accel.pdb"}, {"kind", "run"}, {"ticksPerSecond", 100},
                     {"header", {"Sample", "Time (s)", "Speed (km/h)"}}, {"rows", accelRows}});

    // Live data whose cycles hold different PIDs: a VPW cycle of three, one of two (its speed
    // 0, which must stay a value), one that adds a PID, and a CAN answer of three PIDs, the
    // fuel trim's name holding a comma.
    const std::vector<Bytes> samples = {
        vpwSample({0x41, 0x0C, 0x0C, 0x80}), vpwSample({0x41, 0x0D, 0x32}), vpwSample({0x41, 0x05, 0x7B}),
        vpwSample({0x41, 0x0C, 0x0D, 0x00}), vpwSample({0x41, 0x0D, 0x00}),
        vpwSample({0x41, 0x0C, 0x0E, 0x00}), vpwSample({0x41, 0x05, 0x7C}), vpwSample({0x41, 0x0F, 0x3C}),
        withHeader(canSample({0x07, 0x41, 0x0C, 0x0C, 0x80, 0x06, 0x80, 0x0D}), 0x07, 0xE8, 0x00),
    };
    liveDataRecording(kTitles, samples).writeTo(dir + "/live.pdb");
    // Two control units answered, the VPW one at address 10 and the CAN one at 7E8: each has
    // its rows, numbered by its own cycles.
    const json null;
    truth.push_back({{"file", "live.pdb"},
                     {"kind", "live"},
                     {"header",
                      {"Cycle", "Control unit", "Engine speed (rpm)", "Vehicle speed (km/h)",
                       "Coolant temperature (\u00B0C)", "Intake air temperature (\u00B0C)",
                       "Short-term fuel trim bank 1 (%)"}},
                     {"rows",
                      {{"1", "10", "800", "50", "83", null, null},
                       {"2", "10", "832", "0", null, null, null},
                       {"3", "10", "896", null, "84", "20", null},
                       {"1", "7E8", "800", null, null, null, "0.0"}}}});

    PdbBuilder log;
    log.type(kComLogType).appInfo(comLogAppInfoBlock("Caf\xE9, \"scan\"", 60));
    json logRows = json::array();
    for (unsigned i = 0; i < 50; ++i) {
        const std::uint32_t ticks = 123456 + 3 * i;
        log.addRecord(comLogRecord(i % 2 == 0, ticks, {0x2D, 0x90, 0x00, 0x00, 0x07, 0xDF, 0x02, 0x01,
                                                       static_cast<std::uint8_t>(i)}));
        logRows.push_back({i + 1, ticks, i % 2 == 0 ? "sent" : "received"});
    }
    log.writeTo(dir + "/comlog.pdb");
    truth.push_back({{"file", "comlog.pdb"}, {"kind", "comlog"}, {"ticksPerSecond", 60},
                     {"header", {"Frame", "Time (s)", "Direction", "Length (bytes)", "Data (hex)", "Name", "Detail"}},
                     {"rows", logRows}});
}

// Two scans that hold every finding of a scan report, for the database's results: a CAN
// live-data log of an engine unit (7E8) and a transmission unit (7E9) with statuses, VIN,
// calibrations, codes, freeze frames, test results and PIDs, and a VPW communication log with
// oxygen-sensor tests, control answers, a refusal, a clear and an interface error.
void writeScans(const std::string& dir)
{
    constexpr std::uint16_t kEngine = 0x7E8;
    constexpr std::uint16_t kTransmission = 0x7E9;
    std::vector<Bytes> samples;
    append(samples, canAnswer(kEngine, {0x41, 0x01, 0x82, 0x07, 0x65, 0x20}));
    append(samples, canAnswer(kTransmission, {0x41, 0x01, 0x00, 0x00, 0x03, 0x03}));
    append(samples, canAnswer(kEngine, joinBytes({{0x49, 0x02, 0x01}, textBytes("1HGCM82633A004352", 17)})));
    append(samples, canAnswer(kEngine, joinBytes({{0x49, 0x04, 0x01}, textBytes("QDC-7731", 16)})));
    append(samples, canAnswer(kEngine, {0x49, 0x06, 0x01, 0x12, 0x34, 0x56, 0x78}));
    append(samples, canAnswer(kEngine, {0x43, 0x02, 0x01, 0x33, 0x04, 0x20}));
    append(samples, canAnswer(kEngine, {0x47, 0x01, 0x03, 0x00}));
    append(samples, canAnswer(kTransmission, {0x7F, 0x07, 0x12}));
    append(samples, canAnswer(kEngine, {0x42, 0x02, 0x00, 0x01, 0x33}));
    append(samples, canAnswer(kEngine, {0x42, 0x0D, 0x00, 0x2A}));
    append(samples, canAnswer(kEngine, {0x42, 0x05, 0x00, 0x7B}));
    append(samples, canAnswer(kEngine, {0x42, 0x0D, 0x01, 0x50}));
    append(samples, canAnswer(kEngine, {0x46, 0x00, 0xC0, 0x00, 0x00, 0x01}));
    append(samples, canAnswer(kEngine, {0x46, 0x01, 0x01, 0x0B, 0x01, 0xF4, 0x00, 0x64, 0x03, 0x84, 0x21, 0x80,
                                        0x24, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x19}));
    for (std::uint8_t speed : {12, 24, 36})
        append(samples, canAnswer(kEngine, {0x41, 0x0D, speed}));
    append(samples, canAnswer(kEngine, {0x41, 0x05, 0x7B, 0x0C, 0x1A, 0xF8}));
    liveDataRecording({"Findings", "Live data", "", "", ""}, samples).writeTo(dir + "/findings-live.pdb");

    ComLog log;
    vpwSensorScan(log)
        .send(vpwRequest({0x04}))
        .receive(olderAnswer(kVpwResponse, kSensorScanAddress, {0x44}))
        .send(vpwRequest({0x01, 0x0D}))
        .receive({0x2D, 0x80, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83});
    log.recording("Findings", 100).writeTo(dir + "/findings-comlog.pdb");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillon-formats-fixtures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    json truth = {{"canLogs", json::array()}, {"tables", json::array()}};
    writeCanLogs(dir, truth["canLogs"]);
    writeTables(dir, truth["tables"]);
    writeScans(dir);
    std::ofstream(dir + "/truth.json") << truth.dump(1) << "\n";
    return 0;
}
