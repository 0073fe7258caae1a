#include "pdbreader/framedescribe.h"

#include <algorithm>

#include "common/util/commonutil.h"

namespace quillon {

namespace {

// How a detail field is made from a frame: the lead text; then, when given, the first byte in
// two hexadecimal digits and a blank; then, when given, the middle text, the second byte and a
// blank.
struct DetailForm {
    static constexpr int kNone = -1;

    std::string_view lead;
    int firstByte = kNone;
    std::string_view middle = {};
    int secondByte = kNone;
};

void writeDetail(OutputFile& destFile, const DetailForm& form, const FrameBytes& frame)
{
    destFile.write(form.lead);
    if (form.firstByte != DetailForm::kNone)
        writeHexByte(destFile, frame[static_cast<std::size_t>(form.firstByte)]);
    if (form.secondByte != DetailForm::kNone) {
        destFile.write(form.middle);
        writeHexByte(destFile, frame[static_cast<std::size_t>(form.secondByte)]);
    }
}

// A code table indexed by byte value: row i + 1 of the table for a listed code, 0 (the
// "UNKNOWN" row) for every other value.
template <typename Row, std::size_t N>
constexpr std::array<std::uint8_t, 256> indexByCode(const std::array<Row, N>& rows)
{
    static_assert(N < 256);
    std::array<std::uint8_t, 256> index{};
    for (std::size_t i = 1; i < N; ++i)
        index[rows[i].code] = static_cast<std::uint8_t>(i);
    return index;
}

// True when every listed code is nonzero and listed once, so that the index finds each row.
template <typename Row, std::size_t N>
constexpr bool listsEachCodeOnce(const std::array<Row, N>& rows)
{
    const auto index = indexByCode(rows);
    for (std::size_t i = 1; i < N; ++i)
        if (rows[i].code == 0 || index[rows[i].code] != i)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands sent to the interface, by byte 1 of the frame.

constexpr std::size_t kCommandCodeByte = 1;

constexpr DetailForm kStandardCommandDetail{"MODE ", 6, "PID ", 7};
constexpr DetailForm kCanCommandDetail{"MODE ", 7, "PID ", 8};

struct CommandRow {
    std::uint8_t code;
    std::string_view name;
    bool usesCanLayout;
};

// Row 0 stands for every code that is not listed.
constexpr std::array<CommandRow, 33> kCommands{{
    {0x00, "UNKNOWN", false},
    {0x01, "ISO INIT", false},
    {0x02, "VPW", false},
    {0x04, "PWM NO IFR", false},
    {0x08, "CAN SI 250KB", true},
    {0x10, "ISO", false},
    {0x80, "PWM", false},
    {0x81, "ISO 1ST", false},
    {0x82, "VPW 1ST", false},
    {0x84, "PWM 1ST", false},
    {0x85, "KWP INIT", false},
    {0x87, "KWP FAST", false},
    {0x88, "KWP", false},
    {0x89, "KWP 1ST", false},
    {0x90, "CAN SI 500KB", true},
    {0x91, "CAN EI 250KB", true},
    {0x92, "CAN EI 500KB", true},
    {0x93, "CAN SI 250KB 1ST", true},
    {0x94, "CAN SI 500KB 1ST", true},
    {0x95, "CAN EI 250KB 1ST", true},
    {0x96, "CAN EI 500KB 1ST", true},
    {0x97, "CAN SI MASK FILTER", true},
    {0x98, "CAN EI MASK FILTER", true},
    {0x99, "CAN P2 TIME", true},
    {0x9A, "CAN SI 250KB FBGO", true},
    {0x9B, "CAN SI 500KB FBGO", true},
    {0x9C, "CAN EI 250KB FBGO", true},
    {0x9D, "CAN EI 500KB FBGO", true},
    {0x9E, "CAN SI 250KB LISTEN", true},
    {0x9F, "CAN SI 500KB LISTEN", true},
    {0xA0, "CAN EI 250KB LISTEN", true},
    {0xA1, "CAN EI 500KB LISTEN", true},
    {0xF0, "READ BATTERY", false},
}};

static_assert(listsEachCodeOnce(kCommands));
constexpr auto kCommandIndex = indexByCode(kCommands);

constexpr const CommandRow& commandRow(std::uint8_t code) noexcept
{
    return kCommands[kCommandIndex[code]];
}

// ---------------------------------------------------------------------------------------------
// Frames received from the interface, by byte 1 of the frame.

constexpr std::size_t kResponseCodeByte = 1;
// In a CAN frame, the ISO 15765-2 protocol control byte; its high four bits give the frame type.
constexpr std::size_t kCanControlByte = 5;

enum class ResponseDetail {
    modeAndPid, // the mode and PID of a response on a bus with the standard layout
    canFrame,   // chosen by the ISO 15765-2 frame type
    errorReport // the interface's error number
};

struct ResponseRow {
    std::uint8_t code;
    std::string_view name;
    ResponseDetail detail;
};

// Row 0 stands for every code that is not listed.
constexpr std::array<ResponseRow, 7> kResponses{{
    {0x00, "UNKNOWN", ResponseDetail::modeAndPid},
    {0x01, "kwp", ResponseDetail::modeAndPid},
    {0x80, "error", ResponseDetail::errorReport},
    {0x81, "iso", ResponseDetail::modeAndPid},
    {0x82, "vpw", ResponseDetail::modeAndPid},
    {0x84, "pwm", ResponseDetail::modeAndPid},
    {0x88, "can", ResponseDetail::canFrame},
}};

static_assert(listsEachCodeOnce(kResponses));
constexpr auto kResponseIndex = indexByCode(kResponses);

constexpr const ResponseRow& responseRow(std::uint8_t code) noexcept
{
    return kResponses[kResponseIndex[code]];
}

constexpr DetailForm kModeAndPidDetail{"mode ", 5, "pid ", 6};
constexpr DetailForm kErrorReportDetail{"error #: ", 3};

// CAN details by frame type: single, first, consecutive, and the last row for every other type.
// A first frame's mode and PID follow its two bytes of type and length.
constexpr std::array<DetailForm, 4> kCanFrameDetails{{
    {"SF mode ", 6, "pid ", 7},
    {"FF mode ", 7, "pid ", 8},
    {"CF "},
    {"UNKNOWN FRAME "},
}};

const DetailForm& responseDetail(ResponseDetail detail, const FrameBytes& frame) noexcept
{
    switch (detail) {
    case ResponseDetail::canFrame: {
        const std::size_t frameType = frame[kCanControlByte] >> 4;
        return kCanFrameDetails[std::min(frameType, kCanFrameDetails.size() - 1)];
    }
    case ResponseDetail::errorReport:
        return kErrorReportDetail;
    case ResponseDetail::modeAndPid:
        break;
    }
    return kModeAndPidDetail;
}

} // namespace

void writeHexByte(OutputFile& destFile, std::uint8_t byte)
{
    const auto digits = hex2(byte);
    destFile.write(digits.data(), digits.size());
    destFile.write(' ');
}

std::string_view commandName(std::uint8_t commandCode) noexcept
{
    return commandRow(commandCode).name;
}

bool usesCanLayout(std::uint8_t commandCode) noexcept
{
    return commandRow(commandCode).usesCanLayout;
}

std::string_view responseName(std::uint8_t responseCode) noexcept
{
    return responseRow(responseCode).name;
}

void describeSendFrame(OutputFile& destFile, const FrameBytes& frame)
{
    const CommandRow& command = commandRow(frame[kCommandCodeByte]);
    destFile.write(command.name);
    destFile.write(',');
    writeDetail(destFile, command.usesCanLayout ? kCanCommandDetail : kStandardCommandDetail, frame);
}

void describeRecvFrame(OutputFile& destFile, const FrameBytes& frame)
{
    const ResponseRow& response = responseRow(frame[kResponseCodeByte]);
    destFile.write(response.name);
    destFile.write(',');
    writeDetail(destFile, responseDetail(response.detail, frame), frame);
}

} // namespace quillon
